#pragma once

// When each watched market is refreshed: every market at its own interval, counted from its
// last refresh (in the file, so a start does not refresh the whole list again), the most
// overdue first, never more than a few at once and never two of one market. A list longer
// than its intervals allow is served in turn, and each market says the interval it achieves.
// No clock of its own and no threads: the window's timer and a collector both drive it.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "history/store.h"

namespace tavro::history {

class Schedule {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Slot {
        WatchEntry entry;
        TimePoint due{};
        TimePoint lastStart{};
        std::chrono::seconds achieved{0};  // between its last two refreshes started
        bool running = false;
        // It missed a whole interval of its own at its last refresh.
        bool late() const { return achieved > entry.every + entry.every / 2; }
    };

    // A refresh that has not come back in this long (a run that ended without a word) no
    // longer holds its market back.
    static constexpr std::chrono::minutes kGiveUpAfter{10};

    // The watchlist in its order, each market due one interval after its last refresh (now
    // when it has none); what the schedule knew of a market already listed is kept.
    void Reset(std::vector<WatchEntry> entries, TimePoint now);

    // The markets to start now, at most so many that `most` run at once: the most overdue
    // first. Each is marked running and next due one interval on.
    std::vector<size_t> Start(TimePoint now, size_t most);
    // A market's refresh came back (or was given up on).
    void Finished(const analysis::Market& market);
    // A market's interval changed: next due one new interval from now.
    void SetEvery(size_t slot, std::chrono::minutes every, TimePoint now);

    const std::vector<Slot>& list() const { return slots_; }
    Slot& at(size_t i) { return slots_[i]; }
    size_t running() const;
    size_t late() const;

  private:
    std::vector<Slot> slots_;
};

// The four keys of a market as one string, to find it by.
std::string KeyOf(const analysis::Market& market);

}  // namespace tavro::history
