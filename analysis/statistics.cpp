#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavro::analysis {
namespace {

constexpr double kFenceIqrs = 3.0;
constexpr uint32_t kUnrecognisedGroup = std::numeric_limits<uint32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Entry {
    uint32_t group;
    double value;
    double amount;
};

struct Group {
    PriceForm form;
    std::string_view unit;
};

// The groups a snapshot has are few (one or two forms, a unit or two each): a linear search.
uint32_t GroupOf(std::vector<Group>& groups, const Price& price) {
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].form == price.form && groups[i].unit == price.unit) return static_cast<uint32_t>(i);
    }
    groups.push_back({price.form, price.unit});
    return static_cast<uint32_t>(groups.size() - 1);
}

// PERCENTILE.INC over values sorted ascending, read from each element with `valueOf`.
template <typename Element, typename ValueOf>
double InterpolatedPercentile(std::span<const Element> sorted, double p, ValueOf valueOf) {
    if (sorted.empty()) return kNaN;
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return valueOf(sorted[below]) + fraction * (valueOf(sorted[above]) - valueOf(sorted[below]));
}

double PercentileOfEntries(std::span<const Entry> sorted, double p) {
    return InterpolatedPercentile(sorted, p, [](const Entry& e) { return e.value; });
}

FormStatistics Summarise(const Group& group, std::span<const Entry> sorted) {
    FormStatistics s;
    s.form = group.form;
    s.unit = Text(group.unit);
    s.count = sorted.size();
    s.min = sorted.front().value;
    s.max = sorted.back().value;
    s.p25 = PercentileOfEntries(sorted, 0.25);
    s.median = PercentileOfEntries(sorted, 0.5);
    s.p75 = PercentileOfEntries(sorted, 0.75);
    double sum = 0;
    double yuan = 0;
    double units = 0;
    for (const Entry& e : sorted) {
        sum += e.value;
        yuan += e.amount;
        units += UnitsBought({group.form, e.value, group.unit}, e.amount);
    }
    s.mean = sum / static_cast<double>(sorted.size());
    if (group.form == PriceForm::PerUnit) {
        s.pooled = units > 0 ? yuan / units : kNaN;
    } else {
        s.pooled = yuan > 0 ? units / yuan : kNaN;
    }
    const double iqr = s.p75 - s.p25;
    s.lowFence = s.p25 - kFenceIqrs * iqr;
    s.highFence = s.p75 + kFenceIqrs * iqr;
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), s.lowFence,
                                        [](const Entry& e, double v) { return e.value < v; });
    const auto last = std::upper_bound(sorted.begin(), sorted.end(), s.highFence,
                                       [](double v, const Entry& e) { return v < e.value; });
    s.outliers = sorted.size() - static_cast<size_t>(last - first);
    // The quartiles lie inside the fences, so at least one value does.
    s.lowWhisker = first->value;
    s.highWhisker = (last - 1)->value;
    s.medianWithoutOutliers = PercentileOfEntries({first, last}, 0.5);
    return s;
}

}  // namespace

double Percentile(std::span<const double> sorted, double p) {
    return InterpolatedPercentile(sorted, p, [](double v) { return v; });
}

DealStatistics ComputeStatistics(const DealRows& rows) {
    DealStatistics stats;
    stats.deals = rows.size();
    std::vector<Group> groups;
    // The one allocation per deal: everything below works on this vector, sorted twice.
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const ParsedDeal& deal : rows.parsed()) {
        stats.amountSum += deal.amount;
        if (deal.form == PriceForm::Unrecognised) {
            ++stats.unrecognised;
            entries.push_back({kUnrecognisedGroup, 0, deal.amount});
        } else {
            entries.push_back({GroupOf(groups, {deal.form, deal.value, deal.unit}), deal.value, deal.amount});
        }
    }
    if (groups.size() <= 1 && stats.unrecognised == 0) {
        // One form and unit, as a selection of one category has: the group needs no comparing.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.value < b.value; });
    } else {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.group != b.group ? a.group < b.group : a.value < b.value;
        });
    }
    for (auto begin = entries.begin(); begin != entries.end();) {
        const auto end =
            std::find_if(begin, entries.end(), [&](const Entry& e) { return e.group != begin->group; });
        if (begin->group != kUnrecognisedGroup)
            stats.forms.push_back(Summarise(groups[begin->group], {begin, end}));
        begin = end;
    }
    std::stable_sort(stats.forms.begin(), stats.forms.end(),
                     [](const FormStatistics& a, const FormStatistics& b) { return a.count > b.count; });

    if (!entries.empty()) {
        // The median deal needs the middle one (or two) in place, not the whole order.
        const size_t n = entries.size();
        auto byAmount = [](const Entry& x, const Entry& y) { return x.amount < y.amount; };
        const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(entries.begin(), middle, entries.end(), byAmount);
        stats.medianAmount = middle->amount;
        if (n % 2 == 0) {
            const double below = std::max_element(entries.begin(), middle, byAmount)->amount;
            stats.medianAmount = (stats.medianAmount + below) / 2;
        }
        stats.largestAmount = std::max_element(middle, entries.end(), byAmount)->amount;
    }
    return stats;
}

std::vector<double> ValuesOf(const DealRows& rows, PriceForm form, std::string_view unit) {
    std::vector<double> values;
    for (const ParsedDeal& deal : rows.parsed()) {
        if (deal.form == form && deal.unit == unit) values.push_back(deal.value);
    }
    std::sort(values.begin(), values.end());
    return values;
}

Histogram MakeHistogram(std::span<const double> sorted, double lowFence, double highFence) {
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), lowFence);
    const auto last = std::upper_bound(sorted.begin(), sorted.end(), highFence);
    const std::span<const double> inside(first, last);
    Histogram h;
    if (inside.empty()) return h;
    const auto bins = std::clamp<size_t>(
        static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(inside.size())))), kMinBins, kMaxBins);
    h.low = inside.front();
    h.high = inside.back();
    if (h.high <= h.low) h.high = h.low + 1;  // one value: one bin holds it all
    h.counts.assign(bins, 0);
    const double width = h.BinWidth();
    for (const double v : inside) {
        const auto bin = std::min(static_cast<size_t>((v - h.low) / width), bins - 1);
        ++h.counts[bin];
    }
    return h;
}

CountAxis NiceCountAxis(size_t tallest) {
    const size_t top = std::max<size_t>(tallest, 1);
    for (size_t power = 1;; power *= 10) {
        for (const size_t factor : {1, 2, 5}) {
            const size_t step = factor * power;
            const size_t steps = (top + step - 1) / step;
            if (steps <= kMostCountSteps) return {steps * step, step};
        }
    }
}

}  // namespace tavro::analysis
