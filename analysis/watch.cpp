/*
 * Decides when a watched market is refreshed and records what each refresh found. The caller asks
 * Due, then calls Started and later Finished, so refreshes never overlap. The history fixes the
 * form and unit with the most deals in the pinned snapshot. Each refresh adds one point, marked
 * failed when the refresh failed or lacked that form and unit.
 */
#include "analysis/watch.h"

#include "analysis/price.h"
#include "analysis/statistics.h"

namespace tavro::analysis {

void WatchSchedule::SetInterval(std::chrono::minutes interval, WatchClock::time_point now) {
    interval_ = interval;
    // Any earlier due time is replaced. A zero interval keeps Due false.
    next_ = now + interval;
}

bool WatchSchedule::Due(WatchClock::time_point now) const {
    return interval_.count() > 0 && !running_ && now >= next_;
}

void WatchSchedule::Started(WatchClock::time_point now) {
    running_ = true;
    // Due times that pass while a refresh runs are skipped, not queued up behind it.
    next_ = now + interval_;
}

WatchHistory::WatchHistory(Market market, PriceForm form, Text unit)
    : market_(std::move(market)), form_(form), unit_(std::move(unit)) {}

std::optional<WatchHistory> WatchHistory::Of(const DealSnapshot& pinned) {
    const DealStatistics& stats = pinned.rows.statistics();
    if (stats.forms.empty()) return std::nullopt;
    // forms is sorted with the most deals first, so this is the dominant form and unit.
    WatchHistory history(pinned, stats.forms.front().form, stats.forms.front().unit);
    // The pinned snapshot gives the first point, reusing the statistics already fetched.
    history.Add(pinned, stats);
    return history;
}

bool WatchHistory::Watches(const DealSnapshot& s) const {
    return SameMarket(market_, s);
}

void WatchHistory::Add(const DealSnapshot& refreshed) {
    Add(refreshed, refreshed.rows.statistics());
}

void WatchHistory::Add(const DealSnapshot& refreshed, const DealStatistics& stats) {
    WatchPoint point;
    point.at = refreshed.fetchedAt;
    point.deals = refreshed.rows.size();
    point.turnover = stats.amountSum;
    const FormStatistics* form = nullptr;
    for (const FormStatistics& f : stats.forms) {
        if (f.form == form_ && f.unit == unit_) form = &f;
    }
    point.failed = refreshed.state != SnapshotState::Ok || form == nullptr;
    // Only the quartile part of the point is copied.
    if (!point.failed) static_cast<Quartiles&>(point) = *form;
    points_.push_back(point);
}

std::optional<double> WatchHistory::MedianChange() const {
    if (points_.size() < 2) return std::nullopt;
    const WatchPoint& now = points_.back();
    const WatchPoint& before = points_[points_.size() - 2];
    if (now.failed || before.failed) return std::nullopt;
    // Example: units per yuan falling from 50 to 40 gives (50/40 − 1)·100 = 25% dearer.
    return DearerPercent(form_, before.median, now.median);
}

}  // namespace tavro::analysis
