#pragma once

// How every figure of tavro-bench is taken: repeated, its minimum and median kept.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tavro::bench {

using Clock = std::chrono::steady_clock;

struct Figure {
    double min = 0;
    double median = 0;
};

inline Figure Measure(int repetitions, const std::function<double()>& once) {
    std::vector<double> samples;
    for (int i = 0; i < repetitions; ++i)
        samples.push_back(once());
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2]};
}

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// How long `f` takes, in milliseconds.
template <typename F>
double Time(F&& f) {
    const auto start = Clock::now();
    f();
    return Ms(Clock::now() - start);
}

}  // namespace tavro::bench
