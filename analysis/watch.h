#pragma once

// Watching a market: when the next refresh of the watched selection is due, and the history
// of what each refresh found. Time comes from the caller, so a test drives it with a fake
// clock and never sleeps.

#include <chrono>
#include <optional>
#include <vector>

#include "analysis/deal_snapshot.h"
#include "analysis/price.h"
#include "analysis/statistics.h"

namespace tavro::analysis {

using WatchClock = std::chrono::system_clock;

class WatchSchedule {
  public:
    // Zero stops the watch; otherwise the first refresh is due one interval from `now`.
    void SetInterval(std::chrono::minutes interval, WatchClock::time_point now);
    std::chrono::minutes interval() const { return interval_; }
    // A refresh is due and none is running: the caller starts one and says so.
    bool Due(WatchClock::time_point now) const;
    void Started(WatchClock::time_point now);
    void Finished() { running_ = false; }
    bool running() const { return running_; }

  private:
    std::chrono::minutes interval_{0};
    WatchClock::time_point next_;
    bool running_ = false;
};

struct WatchPoint : Quartiles {
    WatchClock::time_point at;
    bool failed = false;  // a gap in the lines, never a zero
    size_t deals = 0;
    double turnover = 0;
};

// The history of one watched selection, in the form and unit it was priced in when the watch
// began; refreshes of any other selection are not its business.
class WatchHistory {
  public:
    WatchHistory(Market market, PriceForm form, Text unit);

    static std::optional<WatchHistory> Of(const DealSnapshot& pinned);

    bool Watches(const DealSnapshot& snapshot) const;
    void Add(const DealSnapshot& refreshed);
    const std::vector<WatchPoint>& points() const { return points_; }
    PriceForm form() const { return form_; }
    const Text& unit() const { return unit_; }
    // The median's change since the previous refresh, in percent; none when either of the
    // two lacks a median (a failed refresh, a first one).
    std::optional<double> MedianChange() const;

  private:
    void Add(const DealSnapshot& refreshed, const DealStatistics& stats);

    Market market_;
    PriceForm form_;
    Text unit_;
    std::vector<WatchPoint> points_;
};

}  // namespace tavro::analysis
