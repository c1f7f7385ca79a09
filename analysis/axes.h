#pragma once

// Where a chart's axes put their labels, for people: values on round steps (1, 2 or 5 times a
// power of ten) and times on round clock steps, every label distinct. No toolkit here: the
// window's charts and their tests read the same ticks.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::analysis {

// A value axis: from `low` to `high` widened to whole steps, with the decimals its step needs.
struct ValueTicks {
    double low = 0;
    double high = 1;
    double step = 1;
    int decimals = 0;
    std::vector<double> at() const;
};
// At most `mostGaps` steps between `low` and `high` (a span of nothing is one step wide;
// nothing at all, 0 to 1), none smaller than `smallestStep` (1 for counts).
ValueTicks NiceValueTicks(double low, double high, int mostGaps, double smallestStep = 0);

// A value as an axis writes it: grouped by thousands, with `decimals` decimals.
std::string GroupedNumber(double value, int decimals);

// A time axis over exactly [from, to] (milliseconds since the epoch): labels on whole clock
// steps (minutes, hours, days counted in local time, `utcOffsetMs` ahead of UTC), at most
// `mostLabels` of them, and what each label must say to be distinct: the clock alone, the
// day with it, or the day alone.
enum class TimeLabel { Clock, DayAndClock, Day };
struct TimeTicks {
    std::vector<int64_t> at;
    int64_t step = 0;
    TimeLabel label = TimeLabel::Clock;
};
TimeTicks NiceTimeTicks(int64_t from, int64_t to, int64_t utcOffsetMs, int mostLabels);

}  // namespace tavro::analysis
