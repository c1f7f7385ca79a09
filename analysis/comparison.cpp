/*
 * Finds the form and unit most compared deals were priced in by adding each row's per-form counts.
 * It then looks up each row's statistics for that form, falling back to the row's first form.
 * CommonForm's result is the key that ShownForm, InCommonForm and BoxesOf all take.
 */
#include "analysis/comparison.h"

#include <map>

namespace tavro::analysis {

std::optional<FormKey> CommonForm(const Comparison& comparison) {
    // Keyed by form and unit together: the same form in two units counts as two.
    std::map<std::pair<PriceForm, Text>, size_t> deals;
    for (const ServerRow& row : comparison.rows) {
        for (const FormStatistics& form : row.forms)
            deals[{form.form, form.unit}] += form.count;
    }
    std::optional<FormKey> best;
    size_t most = 0;
    for (const auto& [key, count] : deals) {
        // Strict comparison: on a tie, the key first in map order wins; with no deals the result
        // stays empty.
        if (count > most) {
            most = count;
            best = FormKey{key.first, key.second};
        }
    }
    return best;
}

const FormStatistics* FormOf(const ServerRow& row, const FormKey& key) {
    for (const FormStatistics& form : row.forms) {
        if (form.form == key.form && form.unit == key.unit) return &form;
    }
    return nullptr;
}

const FormStatistics* ShownForm(const ServerRow& row, const std::optional<FormKey>& common) {
    if (common) {
        if (const FormStatistics* form = FormOf(row, *common)) return form;
    }
    return row.forms.empty() ? nullptr : &row.forms.front();
}

bool InCommonForm(const FormStatistics& form, const std::optional<FormKey>& common) {
    return common && form.form == common->form && form.unit == common->unit;
}

std::vector<Box> BoxesOf(const Comparison& comparison, const FormKey& key) {
    std::vector<Box> boxes;
    for (const ServerRow& row : comparison.rows) {
        const FormStatistics* form = FormOf(row, key);
        // Only compared rows that have deals in this form get a box; waiting and failed rows are
        // left out.
        if (row.state != ServerRow::State::Compared || form == nullptr) continue;
        Box box;
        // Copies the quartile part of the form's statistics; the whiskers then become the box's
        // extremes.
        static_cast<Quartiles&>(box) = *form;
        box.server = row.server.name;
        box.low = form->lowWhisker;
        box.high = form->highWhisker;
        boxes.push_back(std::move(box));
    }
    return boxes;
}

}  // namespace tavro::analysis
