#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "net/fetch_page.h"

namespace tavro::net {

// A run's answer to a site that asks it to slow down (429 or 503): no new request is started
// while it waits what Retry-After asks (at most a minute, once); asked again after that, the
// run's remaining pages fail as "站点限流" without being asked for. Shared by a run's fetchers.
class RateGate {
  public:
    using Fetcher = std::function<FetchResult(const Text& url)>;

    // `stale` ends a wait early when the run is no longer wanted.
    explicit RateGate(std::function<bool()> stale = {}) : stale_(std::move(stale)) {}

    FetchResult Fetch(const Fetcher& fetch, const Text& url);
    bool gaveUp() const;

    static constexpr std::chrono::seconds kLongestWait{60};
    // When the site names no wait: long enough to count as slowing down.
    static constexpr std::chrono::seconds kWaitUnnamed{5};

  private:
    static constexpr std::chrono::milliseconds kStaleCheck{100};

    std::function<bool()> stale_;
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool waited_ = false;
    bool gaveUp_ = false;
    int generation_ = 0;  // counts the waits: an answer to a request sent before one is not a second
    std::chrono::steady_clock::time_point until_;
};

bool AsksToSlowDown(const FetchResult& result);

}  // namespace tavro::net
