/*
 * Places axis labels for charts. NiceValueTicks widens a value range to whole steps of 1, 2 or 5
 * times a power of ten, and ValueTicks::at lists the ticks. GroupedNumber writes a value with
 * thousands commas. NiceTimeTicks takes the shortest step in kTimeSteps whose label count fits,
 * and aligns the ticks to the local clock through FloorTo.
 */
#include "analysis/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tavro::analysis {
namespace {

constexpr double kSteps[] = {1, 2, 5};
constexpr int kMostDecimals = 12;
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
// Clock steps a reader counts in, shortest first.
constexpr int64_t kTimeSteps[] = {kMinute,      2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute,
                                  30 * kMinute, kHour,       2 * kHour,   3 * kHour,    6 * kHour,
                                  12 * kHour,   kDay,        2 * kDay,    7 * kDay,     14 * kDay,
                                  30 * kDay,    90 * kDay,   365 * kDay};

// Floors toward negative infinity, where C++ division truncates toward zero. For example,
// FloorTo(-5, 3) has q = -1 and a nonzero remainder, so it gives -6 rather than -3. The step must
// be positive.
int64_t FloorTo(int64_t value, int64_t step) {
    const int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

}  // namespace

std::vector<double> ValueTicks::at() const {
    std::vector<double> ticks;
    // Counting gaps by rounding span over step, and computing each tick from low, keeps rounding
    // error from adding or dropping the last tick. For example, 0 to 1 in steps of 0.2 gives 5
    // gaps and 6 ticks.
    const auto gaps = static_cast<int>(std::lround((high - low) / step));
    for (int i = 0; i <= gaps; ++i)
        ticks.push_back(low + i * step);
    return ticks;
}

ValueTicks NiceValueTicks(double low, double high, int mostGaps, double smallestStep) {
    ValueTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high)) return ticks;
    if (high < low) std::swap(low, high);
    mostGaps = std::max(1, mostGaps);
    double span = high - low;
    // A single value such as 50 gets a span of 5 (a tenth of itself); a single 0 gets the smallest
    // span allowed.
    if (span <= 0) span = std::max(std::fabs(low) * 0.1, 1e-9);
    // Starts from the largest power of ten not above span over gaps. For 0 to 73 with 5 gaps, 14.6
    // gives 10, so steps 10, 20 and 50 are tried. Step 10 needs 8 gaps to reach 80; step 20 needs
    // 4, so it is taken.
    double power = std::pow(10, std::floor(std::log10(span / mostGaps)));
    for (;;) {
        for (const double factor : kSteps) {
            const double step = factor * power;
            // The outer loop multiplies the power by ten until a step is large enough, so the
            // search always ends.
            if (step < smallestStep) continue;
            const double from = std::floor(low / step) * step;
            // At least one step above from, so a range of one value still has a gap.
            const double to = std::max(std::ceil(high / step) * step, from + step);
            if ((to - from) / step <= mostGaps + 1e-9) {
                ticks.low = from;
                ticks.high = to;
                ticks.step = step;
                // Decimals come from the step's magnitude: 0.05 gives floor(-1.30) = -2, so 2
                // decimals; 20 gives 0. The 1e-9 keeps an exact power such as 0.1 from falling to
                // the next lower power.
                ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
                return ticks;
            }
        }
        power *= 10;
    }
}

std::string GroupedNumber(double value, int decimals) {
    decimals = std::clamp(decimals, 0, kMostDecimals);
    // What rounds to nothing is 0, never "-0".
    if (std::fabs(value) < 0.5 * std::pow(10, -decimals)) value = 0;
    // Big enough for the fixed form of any double with up to kMostDecimals decimals.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    const std::string_view plain = buffer;
    // Without a point (0 decimals), point is the end of the text.
    const size_t point = std::min(plain.find('.'), plain.size());
    const size_t first = plain.starts_with('-') ? 1 : 0;
    // Built forwards: a comma before every third digit from the point.
    std::string text(plain.substr(0, first));
    for (size_t at = first; at < point; ++at) {
        // Traced for "-1234567.5": first is 1 and point is 8, so commas go before positions 2 and
        // 5, giving "-1,234,567.5".
        if (at > first && (point - at) % 3 == 0) text += ',';
        text += plain[at];
    }
    text += plain.substr(point);
    return text;
}

TimeTicks NiceTimeTicks(int64_t from, int64_t to, int64_t utcOffsetMs, int mostLabels) {
    TimeTicks ticks;
    // An empty or reversed range is widened to one minute.
    if (to <= from) to = from + kMinute;
    mostLabels = std::max(2, mostLabels);
    // The longest step is used when no step keeps the labels within the limit.
    ticks.step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const int64_t step : kTimeSteps) {
        // For a 3-hour span with 8 labels at most, 1 minute would give 181 labels. Each longer
        // step is tried in turn until 30 minutes gives 7.
        if ((to - from) / step + 1 <= mostLabels) {
            ticks.step = step;
            break;
        }
    }
    // Steps of hours and days start on the local clock's, not on the epoch's.
    const int64_t first = FloorTo(from + utcOffsetMs + ticks.step - 1, ticks.step) - utcOffsetMs;
    for (int64_t t = first; t <= to; t += ticks.step)
        ticks.at.push_back(t);
    // Compares local calendar days, so a range crossing local midnight needs the day in its
    // labels.
    const bool spansDays = FloorTo(from + utcOffsetMs, kDay) != FloorTo(to + utcOffsetMs, kDay);
    ticks.label = ticks.step >= kDay ? TimeLabel::Day : spansDays ? TimeLabel::DayAndClock : TimeLabel::Clock;
    return ticks;
}

}  // namespace tavro::analysis
