/*
 * Turns a refresh's statistics into the single figure an alert watches, then decides whether that
 * figure has moved to the other side of the alert's threshold. AlertValue picks the figure.
 * Crossed compares it with the threshold, flipping the comparison for prices written as units a
 * yuan. Judge sets that result against the crossed state kept from the last refresh, so only a
 * change of side is reported. Describe renders the rule for display, and the span overload of
 * Judge hands the first form to the same path.
 */
#include "history/alerts.h"

#include <cmath>

#include "analysis/csv.h"

namespace tavro::history {

std::optional<double> AlertValue(const analysis::FormStatistics& form, AlertFigure figure) {
    if (form.form == analysis::PriceForm::Unrecognised || form.count == 0) return std::nullopt;
    // The cheapest deal depends on how the price is written: for units a yuan the cheapest is the
    // most units (max), otherwise the lowest price (min). For example, min 48 and max 55 yuan a
    // unit give 48.
    const double value = figure == AlertFigure::Median                    ? form.median
                         : form.form == analysis::PriceForm::UnitsPerYuan ? form.max
                                                                          : form.min;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool Crossed(const Alert& alert, analysis::PriceForm form, double value) {
    // Units a yuan above the threshold are a price below it.
    const bool higherIsDearer = form != analysis::PriceForm::UnitsPerYuan;
    // A value exactly at the threshold is neither dearer nor cheaper, so it never counts as
    // crossed.
    const bool dearer = higherIsDearer ? value > alert.threshold : value < alert.threshold;
    const bool cheaper = higherIsDearer ? value < alert.threshold : value > alert.threshold;
    return alert.direction == AlertDirection::Dearer ? dearer : cheaper;
}

std::string Describe(const Alert& alert, analysis::PriceForm form, const std::string& unitUtf8) {
    std::string text = alert.figure == AlertFigure::Median ? "中位单价" : "最便宜成交";
    text += alert.direction == AlertDirection::Cheaper ? " 便宜于 " : " 贵于 ";
    const std::string number = analysis::PlainNumber(alert.threshold);
    if (form == analysis::PriceForm::UnitsPerYuan) return text + "1元=" + number + unitUtf8;
    if (form == analysis::PriceForm::PerUnit) return text + number + "元/" + unitUtf8;
    return text + number;
}

AlertChange Judge(const Alert& alert, bool wasCrossed, analysis::PriceForm form,
                  std::optional<double> value) {
    // A refresh without the figure (failed, or no deal in the form) says nothing either way.
    if (!value) return AlertChange::None;
    const bool crossed = Crossed(alert, form, *value);
    if (crossed && !wasCrossed) return AlertChange::Crossed;
    if (!crossed && wasCrossed) return AlertChange::Cleared;
    return AlertChange::None;
}

AlertChange Judge(const Alert& alert, bool wasCrossed, std::span<const analysis::FormStatistics> forms) {
    // No statistics at all reports no change, and the stored crossed state stays as it was.
    if (forms.empty()) return AlertChange::None;
    return Judge(alert, wasCrossed, forms.front().form, AlertValue(forms.front(), alert.figure));
}

}  // namespace tavro::history
