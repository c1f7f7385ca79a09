/*
 * Decides which watched markets to refresh and when, with one slot per market. Reset rebuilds the
 * slots from the watchlist, carrying over what was known of markets still listed (matched by
 * KeyOf). Start picks the due slots, most overdue first, within the room left by those already
 * running. Finished, or the kGiveUpAfter timeout, frees a slot to run again.
 */
#include "history/schedule.h"

#include <algorithm>

namespace tavro::history {

std::string KeyOf(const analysis::Market& m) {
    // Joined with the 0x1f byte, so different sets of keys give different strings as long as no
    // key contains that byte.
    return m.game.key + '\x1f' + m.area.key + '\x1f' + m.server.key + '\x1f' + m.category.key;
}

void Schedule::Reset(std::vector<WatchEntry> entries, TimePoint now) {
    std::map<std::string, Slot> before;
    for (Slot& slot : slots_)
        before[KeyOf(slot.entry.market)] = std::move(slot);
    slots_.clear();
    for (WatchEntry& entry : entries) {
        Slot slot;
        if (const auto known = before.find(KeyOf(entry.market)); known != before.end()) {
            slot = std::move(known->second);
        } else {
            // A market never refreshed is due at once.
            slot.due = entry.lastRefresh ? *entry.lastRefresh + entry.every : now;
        }
        slot.entry = std::move(entry);
        slots_.push_back(std::move(slot));
    }
}

std::vector<size_t> Schedule::Start(TimePoint now, size_t most) {
    std::vector<size_t> due;
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        // A refresh running longer than kGiveUpAfter is treated as lost, so the market can be
        // started again.
        if (slot.running && now >= slot.lastStart + kGiveUpAfter) slot.running = false;
        if (!slot.running && now >= slot.due) due.push_back(i);
    }
    std::stable_sort(due.begin(), due.end(),
                     [this](size_t a, size_t b) { return slots_[a].due < slots_[b].due; });
    const size_t busy = running();
    // For example, most 3 with 1 running leaves room for 2 starts; when busy is already at or
    // above most, nothing starts.
    due.resize(std::min(due.size(), most > busy ? most - busy : 0));
    for (const size_t i : due) {
        Slot& slot = slots_[i];
        // A first start has no earlier start to measure from, so achieved keeps its value.
        if (slot.lastStart != TimePoint{})
            slot.achieved = std::chrono::duration_cast<std::chrono::seconds>(now - slot.lastStart);
        slot.lastStart = now;
        // The next due time counts from this start, not from when the refresh comes back.
        slot.due = now + slot.entry.every;
        slot.running = true;
    }
    return due;
}

void Schedule::Finished(const analysis::Market& market) {
    for (Slot& slot : slots_) {
        // Every slot matching the market is cleared.
        if (analysis::SameMarket(slot.entry.market, market)) slot.running = false;
    }
}

void Schedule::SetEvery(size_t i, std::chrono::minutes every, TimePoint now) {
    slots_[i].entry.every = every;
    slots_[i].due = now + every;
}

size_t Schedule::running() const {
    return static_cast<size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.running; }));
}

size_t Schedule::late() const {
    return static_cast<size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.late(); }));
}

}  // namespace tavro::history
