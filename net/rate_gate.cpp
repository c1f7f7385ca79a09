/*
 * Lets a run's fetchers pause together when the site answers 429 or 503. Each call waits out any
 * pause in force, then fetches outside the lock. On a slow-down answer it either starts the single
 * pause or, on a second one, marks the gate given up, so every later call returns RateLimited
 * without fetching.
 */
#include "net/rate_gate.h"

#include <algorithm>

namespace tavro::net {

bool AsksToSlowDown(const FetchResult& result) {
    return result.outcome == FetchOutcome::HttpStatus &&
           (result.httpStatus == 429 || result.httpStatus == 503);
}

bool RateGate::gaveUp() const {
    std::lock_guard lock(mutex_);
    return gaveUp_;
}

FetchResult RateGate::Fetch(const Fetcher& fetch, const Text& url) {
    for (;;) {
        int generation = 0;
        {
            std::unique_lock lock(mutex_);
            while (!gaveUp_ && std::chrono::steady_clock::now() < until_) {
                if (stale_ && stale_()) break;
                // Waking at least every kStaleCheck lets stale_ end the wait early even when
                // nothing notifies.
                resumed_.wait_until(lock, std::min(until_, std::chrono::steady_clock::now() + kStaleCheck));
            }
            if (gaveUp_) {
                FetchResult refused;
                refused.outcome = FetchOutcome::RateLimited;
                return refused;
            }
            generation = generation_;
        }
        FetchResult result = fetch(url);
        if (!AsksToSlowDown(result)) return result;
        std::lock_guard lock(mutex_);
        // Sent before the wait began: the site has not been asked again yet.
        if (generation != generation_) continue;
        if (!waited_) {
            waited_ = true;
            ++generation_;
            const std::chrono::seconds wait =
                result.retryAfter.count() > 0 ? std::min(result.retryAfter, kLongestWait) : kWaitUnnamed;
            until_ = std::chrono::steady_clock::now() + wait;
            continue;
        }
        gaveUp_ = true;
        resumed_.notify_all();
        result.outcome = FetchOutcome::RateLimited;
        return result;
    }
}

}  // namespace tavro::net
