#pragma once

// Price statistics of one deal snapshot, per price form and unit, on the values (X for
// "X元/U", B ÷ A for "A元=B U"). Percentiles interpolate linearly between the closest ranks
// (PERCENTILE.INC, NumPy's default). An outlier lies outside Q1 − 3·IQR … Q3 + 3·IQR.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/deal_snapshot.h"
#include "analysis/price.h"

namespace tavro::analysis {

// The middle of a set of prices: what the statistics, the box plot and the watch all show.
struct Quartiles {
    double p25 = 0;
    double median = 0;
    double p75 = 0;
};

struct FormStatistics : Quartiles {
    PriceForm form = PriceForm::Unrecognised;
    Text unit;
    size_t count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    // All the deals' yuan against all their units, in the form's terms (NaN without any).
    double pooled = 0;
    size_t outliers = 0;
    double medianWithoutOutliers = 0;
    double lowFence = 0;     // Q1 − 3·IQR
    double highFence = 0;    // Q3 + 3·IQR
    double lowWhisker = 0;   // the lowest value inside the fences
    double highWhisker = 0;  // the highest value inside the fences
};

struct DealStatistics {
    size_t deals = 0;
    size_t unrecognised = 0;
    std::vector<FormStatistics> forms;  // most deals first
    // Of the amounts read; an amount not read counts in none of these, nor in a form's pooled
    // price. The main window's total text is the snapshot's `total`.
    double amountSum = 0;
    double medianAmount = 0;
    double largestAmount = 0;
    size_t unreadableAmounts = 0;
};

// The statistics of a deal list, computed afresh; DealRows::statistics() keeps them.
DealStatistics ComputeStatistics(const DealRows& rows);

// The percentile p (0 … 1) of values sorted ascending; NaN for none.
double Percentile(std::span<const double> sorted, double p);

// The values of one form and unit, ascending.
std::vector<double> ValuesOf(const DealRows& rows, PriceForm form, std::string_view unit);

struct Histogram {
    double low = 0;
    double high = 0;
    std::vector<size_t> counts;  // equal-width bins over [low, high]
    double BinWidth() const { return counts.empty() ? 0 : (high - low) / static_cast<double>(counts.size()); }
};

// The values inside [lowFence, highFence] (sorted ascending), in 20 to 40 bins: about the
// square root of their count. The last bin holds its upper edge.
Histogram MakeHistogram(std::span<const double> sorted, double lowFence, double highFence);

// A count axis for bars of at most `tallest`: whole steps of 1, 2 or 5 times a power of ten,
// at most kMostCountSteps of them, up to the first step at or above the tallest bar, so every
// bar's top meets the grid exactly where its count is labelled.
struct CountAxis {
    size_t max = 1;
    size_t step = 1;
    size_t ticks() const { return max / step + 1; }
};
inline constexpr size_t kMostCountSteps = 6;
CountAxis NiceCountAxis(size_t tallest);

inline constexpr size_t kMinBins = 20;
inline constexpr size_t kMaxBins = 40;

}  // namespace tavro::analysis
