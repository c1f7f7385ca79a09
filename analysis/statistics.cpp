/*
 * Builds a deal list's price statistics. One pass sorts each recognised price into a group by form
 * and unit and sums the amounts as it goes. Each group is then sorted and summarised into
 * quartiles, a pooled price, fences and outliers, and the forms are ordered with the most deals
 * first. DealRows::statistics computes this once per parsed list and keeps it. The histogram and
 * count axis shape those values for charts.
 */
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavro::analysis {
namespace {

constexpr double kFenceIqrs = 3.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One form and unit's prices, and the sums the statistics need, gathered in one pass.
struct Group {
    // sum adds up the values for the mean; yuan and units add up only the deals whose amount was
    // read, for the pooled price.
    PriceForm form;
    std::string_view unit;
    std::vector<double> values;  // sorted once they are all in
    double sum = 0;
    double yuan = 0;
    double units = 0;
};

// The groups a snapshot has are few (one or two forms, a unit or two each): a linear search.
Group& GroupOf(std::vector<Group>& groups, PriceForm form, std::string_view unit) {
    for (Group& group : groups) {
        if (group.form == form && group.unit == unit) return group;
    }
    // The returned reference lasts only until the next append, so each caller uses it before
    // calling again.
    return groups.emplace_back(Group{form, unit, {}});
}

// PERCENTILE.INC over values sorted ascending.
double SortedPercentile(std::span<const double> sorted, double p) {
    if (sorted.empty()) return kNaN;
    // For {1,2,3,4} at p = 0.25 the position is 0.75, so the result is 1 + 0.75·(2 − 1) = 1.75. At
    // p = 1 the clamp on above keeps the index at 3.
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[above] - sorted[below]);
}

// Needs at least one value for front() and back(); a group only exists once a value has been
// pushed into it.
FormStatistics Summarise(const Group& group) {
    const std::span<const double> sorted = group.values;
    FormStatistics s;
    s.form = group.form;
    s.unit = Text(group.unit);
    s.count = sorted.size();
    s.min = sorted.front();
    s.max = sorted.back();
    s.p25 = SortedPercentile(sorted, 0.25);
    s.median = SortedPercentile(sorted, 0.5);
    s.p75 = SortedPercentile(sorted, 0.75);
    s.mean = group.sum / static_cast<double>(sorted.size());
    if (group.form == PriceForm::PerUnit) {
        // Example: 10元/件 for 100 yuan and 20元/件 for 100 yuan give 15 units for 200 yuan, so the
        // pooled price is 13.33 while the mean is 15.
        s.pooled = group.units > 0 ? group.yuan / group.units : kNaN;
    } else {
        s.pooled = group.yuan > 0 ? group.units / group.yuan : kNaN;
    }
    const double iqr = s.p75 - s.p25;
    s.lowFence = s.p25 - kFenceIqrs * iqr;
    s.highFence = s.p75 + kFenceIqrs * iqr;
    // Example: for {1,2,3,4,100} Q1 is 2 and Q3 is 4, so the fences are −4 and 10. That makes 100
    // the one outlier, and the median without it is 2.5.
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), s.lowFence);
    const auto last = std::upper_bound(sorted.begin(), sorted.end(), s.highFence);
    s.outliers = sorted.size() - static_cast<size_t>(last - first);
    // The quartiles lie inside the fences, so at least one value does.
    s.lowWhisker = *first;
    s.highWhisker = *(last - 1);
    s.medianWithoutOutliers = SortedPercentile({first, last}, 0.5);
    return s;
}

}  // namespace

double Percentile(std::span<const double> sorted, double p) {
    return SortedPercentile(sorted, p);
}

const DealStatistics& DealRows::statistics() const {
    // Rows with nothing parsed share this empty result rather than computing one.
    static const DealStatistics kNone;
    if (!parsed_) return kNone;
    // call_once lets readers on several threads compute the statistics only once, and only on
    // first use.
    std::call_once(parsed_->statisticsOnce, [this] {
        parsed_->statistics = std::make_shared<const DealStatistics>(ComputeStatistics(*this));
    });
    return *parsed_->statistics;
}

DealStatistics ComputeStatistics(const DealRows& rows) {
    DealStatistics stats;
    // Counts every row, including those with unrecognised prices.
    stats.deals = rows.size();
    // One pass: each price into its form's values, the sums as they come; then each form's
    // values sorted alone, as doubles, which is the least a median asks.
    std::vector<Group> groups;
    std::vector<double> amounts;
    amounts.reserve(rows.size());
    for (const ParsedDeal& deal : rows.parsed()) {
        // A NaN amount was not read. Its deal still counts toward its price statistics.
        const bool amountRead = !std::isnan(deal.amount);
        if (amountRead) {
            stats.amountSum += deal.amount;
            amounts.push_back(deal.amount);
        } else {
            ++stats.unreadableAmounts;
        }
        if (deal.form == PriceForm::Unrecognised) {
            ++stats.unrecognised;
            continue;
        }
        Group& group = GroupOf(groups, deal.form, deal.unit);
        // The row count is an upper bound, so a group's vector never grows again.
        if (group.values.empty()) group.values.reserve(rows.size());
        group.values.push_back(deal.value);
        group.sum += deal.value;
        if (amountRead) {
            group.yuan += deal.amount;
            group.units += UnitsBought({deal.form, deal.value, deal.unit}, deal.amount);
        }
    }
    for (Group& group : groups) {
        std::sort(group.values.begin(), group.values.end());
        stats.forms.push_back(Summarise(group));
    }
    // A stable sort keeps groups with equal counts in the order they first appeared.
    std::stable_sort(stats.forms.begin(), stats.forms.end(),
                     [](const FormStatistics& a, const FormStatistics& b) { return a.count > b.count; });

    if (!amounts.empty()) {
        // The median deal needs the middle one (or two) in place, not the whole order.
        const size_t n = amounts.size();
        const auto middle = amounts.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(amounts.begin(), middle, amounts.end());
        stats.medianAmount = *middle;
        if (n % 2 == 0)
            stats.medianAmount = (stats.medianAmount + *std::max_element(amounts.begin(), middle)) / 2;
        // Nothing left of middle exceeds it, so the largest amount lies in the right part.
        stats.largestAmount = *std::max_element(middle, amounts.end());
    }
    return stats;
}

// Rescans every row, matching the grouping the statistics use.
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
    // Example: 900 values make 30 bins, while 100 values make 10, which is raised to 20.
    const auto bins = std::clamp<size_t>(
        static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(inside.size())))), kMinBins, kMaxBins);
    h.low = inside.front();
    h.high = inside.back();
    if (h.high <= h.low) h.high = h.low + 1;  // one value: one bin holds it all
    h.counts.assign(bins, 0);
    const double width = h.BinWidth();
    for (const double v : inside) {
        // The top value would land at index bins, so it is kept in the last bin.
        const auto bin = std::min(static_cast<size_t>((v - h.low) / width), bins - 1);
        ++h.counts[bin];
    }
    return h;
}

CountAxis NiceCountAxis(size_t tallest) {
    const size_t top = std::max<size_t>(tallest, 1);
    // Example: for a tallest bar of 13, steps of 1 and 2 need more than six ticks, so the axis is
    // 15 in steps of 5. A tallest bar of 0 gives {1, 1}.
    for (size_t power = 1;; power *= 10) {
        for (const size_t factor : {1, 2, 5}) {
            const size_t step = factor * power;
            const size_t steps = (top + step - 1) / step;
            if (steps <= kMostCountSteps) return {steps * step, step};
        }
    }
}

}  // namespace tavro::analysis
