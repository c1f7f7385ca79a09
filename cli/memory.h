#pragma once

// tavro-cli's market memory: the history of a recorded market, a collection run of the
// watchlist (for a timer), and the watchlist itself.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/output.h"
#include "cli/session.h"
#include "history/store.h"

namespace tavro::cli {

// The history file the line names: --db, else the demo's own (said on standard error), else
// the user's.
std::filesystem::path HistoryFile(const std::string& db, bool demo);
// The history to record into (made when absent), or to read (opened read-only, and only when
// it is there: else a failure that says `whenMissing` after the path).
std::unique_ptr<history::Store> OpenHistory(const std::filesystem::path& file, bool records,
                                            const std::string& whenMissing);

// "30m", "24h", "7d" as a span; "all" as none (zero).
std::chrono::seconds ParseSpan(const std::string& text, const char* what);

// The stored market the four names (or key:<key>, or - for no server) name, without the site;
// none when nothing recorded matches.
std::optional<analysis::Market> LookUpStored(history::Store& store, const std::string& game,
                                             const std::string& area, const std::string& server,
                                             const std::string& category);
// The same, or a usage error that names the recorded markets most like it.
analysis::Market FindStored(history::Store& store, const std::string& game, const std::string& area,
                            const std::string& server, const std::string& category);

// A market given by its keys alone (key:<key> each, - for no server): known without the site.
std::optional<analysis::Market> MarketByKeys(const std::string& game, const std::string& area,
                                             const std::string& server, const std::string& category);

// The series of a stored market since `since` ago (zero: all), in buckets of `every`.
Listing HistoryOf(history::Store& store, const analysis::Market& market, std::chrono::seconds since,
                  std::chrono::seconds every);

// What a collection run did, beyond its rows.
struct CollectRun {
    bool complete = true;   // every market refreshed and recorded
    size_t notReached = 0;  // markets the run's time bound left unrefreshed (not recorded)
    bool rateLimited = false;
};

// Each market's deal list once, recorded, within `maxTime` for the whole run: a failed one is
// recorded as a gap; a site that asks to slow down pauses the whole run once (bounded), then
// the rest are gaps "站点限流"; markets the bound leaves are not recorded at all.
Listing CollectMarkets(Session& session, history::Store& store, const std::vector<analysis::Market>& markets,
                       std::chrono::milliseconds maxTime, CollectRun& run);

Listing WatchlistOf(history::Store& store);

}  // namespace tavro::cli
