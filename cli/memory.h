#pragma once

// tavro-cli's market memory: the history of a recorded market, a collection run of the
// watchlist (for a timer), and the watchlist itself.

#include <chrono>
#include <string>

#include "cli/output.h"
#include "cli/session.h"
#include "history/store.h"

namespace tavro::cli {

// "30m", "24h", "7d" as a span; "all" as none (zero).
std::chrono::seconds ParseSpan(const std::string& text, const char* what);

// The stored market the four names (or key:<key>, or - for no server) name, without the site.
analysis::Market FindStored(history::Store& store, const std::string& game, const std::string& area,
                            const std::string& server, const std::string& category);

// The series of a stored market since `since` ago (zero: all), in buckets of `every`.
Listing HistoryOf(history::Store& store, const analysis::Market& market, std::chrono::seconds since,
                  std::chrono::seconds every);

// Each market's deal list once, recorded; a failed one is recorded as a gap and makes the
// run incomplete.
Listing Collect(Session& session, history::Store& store, const std::vector<analysis::Market>& markets,
                bool& complete);

Listing WatchlistOf(history::Store& store);

}  // namespace tavro::cli
