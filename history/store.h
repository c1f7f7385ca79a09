#pragma once

// The market memory: one SQLite file that keeps every market the user recorded, every refresh
// of it (a failed one as a gap, never as zero) with the statistics of each price form, and
// every deal once, by its link, so that volume over time counts new deals only.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/comparison.h"
#include "analysis/deal_snapshot.h"
#include "analysis/price.h"
#include "history/alerts.h"

namespace SQLite {
class Database;
}

namespace tavro::history {

using Clock = std::function<std::chrono::system_clock::time_point()>;
using scrape::Text;

// Why the store cannot go on, with a message for the user (UTF-8).
struct StoreError : std::runtime_error {
    enum class Kind { NotADatabase, Damaged, NewerSchema, ReadOnly, DiskFull, Busy, Other };
    StoreError(Kind why, const std::string& message) : std::runtime_error(message), kind(why) {}
    Kind kind;
};

// Where the store lives unless the user chose another file: $XDG_DATA_HOME/tavro/market.sqlite
// (~/.local/share when unset).
std::filesystem::path DefaultPath();
// The demo's own file beside it (demo.sqlite): the demo's markets never reach the real watchlist.
std::filesystem::path DemoPath();

// Why the file could not be used as a history, in the user's words, found without creating or
// changing anything (an existing file is opened to read); none when it could be.
std::optional<std::string> ProblemWith(const std::filesystem::path& path);

// The schema this build writes; a file of a later one is refused, an earlier one migrated.
inline constexpr int kSchemaVersion = 7;
// How long a writer waits for another (the window and a collector) before giving up.
inline constexpr std::chrono::milliseconds kBusyTimeout{10000};
// Deals first seen longer ago than this lose their details (title, price, amount); what
// identifies them stays, so a deal a quiet market still lists is never new again. Refresh
// statistics are kept.
inline constexpr std::chrono::hours kKeepDeals{24 * 90};
inline constexpr std::chrono::hours kRetentionEvery{24};

// Where a refresh came from, kept with it.
enum class Source { Query = 0, Comparison = 1, Watch = 2, Collect = 3 };

// What one refresh added.
struct Recorded {
    int64_t refresh = 0;
    size_t newDeals = 0;
    bool baseline = false;  // the market's first good refresh: its deals' trade times are unknown
    std::vector<analysis::FormStatistics> forms;  // the refresh's statistics, most deals first
};

// One point of a market's series: a bucket of refreshes.
struct SeriesPoint {
    std::chrono::system_clock::time_point at;  // the bucket's start
    bool ok = false;                           // at least one refresh of it arrived
    Text failure;                              // the last failure, when none did
    // In the series' price form, from the bucket's last good refresh (quartiles) and all of
    // its good refreshes (extremes); empty where the bucket has no deal in that form.
    std::optional<double> median, p25, p75, min, max;
    // New deals and their yuan; empty for a bucket of the baseline alone or of failures.
    std::optional<size_t> newDeals;
    std::optional<double> turnover;
    size_t refreshes = 0;
    // Every figure the history keeps (analysis::kHistoryFigures, in its order), in the series'
    // form: from the bucket's last good refresh, the lowest and highest ends over all of them.
    // Not read for a point without a price in the form.
    std::vector<std::optional<double>> figures;
};

struct Series {
    analysis::Market market;
    analysis::PriceForm form = analysis::PriceForm::Unrecognised;
    Text unit;
    std::vector<SeriesPoint> points;
};

struct StoredMarket {
    int64_t id = 0;
    analysis::Market market;
    size_t refreshes = 0;
    std::optional<std::chrono::system_clock::time_point> last;
};

inline constexpr std::chrono::minutes kDefaultEvery{5};

struct WatchEntry {
    analysis::Market market;
    std::chrono::minutes every = kDefaultEvery;
    std::optional<Alert> alert = {};
    bool alertCrossed = false;  // the alert stood crossed at the last refresh
    // Its last refresh of any source, as the file has it (read with the watchlist, not written).
    std::optional<std::chrono::system_clock::time_point> lastRefresh = {};
};

class Store {
  public:
    // Opens (creating it and its folder when absent) or migrates the file; throws StoreError.
    static std::unique_ptr<Store> Open(const std::filesystem::path& path, Clock clock = {});
    // Opens an existing file to read it, never creating, migrating or changing a byte of it:
    // read-only, and immutable where its folder cannot take SQLite's side files (read-only
    // media). A file of an earlier schema is read through a migrated copy in memory. An
    // empty file is no history of ours. Only reading is possible through it.
    static std::unique_ptr<Store> OpenForReading(const std::filesystem::path& path);
    ~Store();

    // One refresh of a market, in one transaction: whole or not at all.
    Recorded Record(const analysis::DealSnapshot& snapshot, Source source);
    // Every server a comparison reached, one refresh each with its statistics but no deals (a
    // comparison keeps none), so it adds prices to the series and nothing to the volume.
    // Returns how many were recorded.
    size_t RecordComparison(const analysis::Comparison& comparison);

    // A market's refreshes since `since`, in buckets of `every`; its price form is the one with
    // most deals among them.
    Series SeriesOf(const analysis::Market& market, std::chrono::system_clock::time_point since,
                    std::chrono::seconds every);
    std::vector<StoredMarket> Markets();
    // The market the keys name, its names as last recorded.
    std::optional<analysis::Market> Find(const analysis::Market& keys);

    std::vector<WatchEntry> Watchlist();
    // A market's place in the watchlist, or none when it is not watched.
    std::optional<WatchEntry> Watched(const analysis::Market& market);
    // Adds a market at the end (or changes its interval); false when it was there.
    bool Watch(const WatchEntry& entry);
    // The same, keeping a watched market's interval as it is when none is given (a new one
    // gets kDefaultEvery).
    bool Watch(const analysis::Market& market, std::optional<std::chrono::minutes> every);
    bool Unwatch(const analysis::Market& market);
    // Moves a watched market `by` places up (negative) or down; false at either end.
    bool Move(const analysis::Market& market, int by);
    // A watched market's alert, or none; a new alert starts uncrossed.
    void SetAlert(const analysis::Market& market, std::optional<Alert> alert);
    void SetAlertCrossed(const analysis::Market& market, bool crossed);

    // Forgets the details of deals older than kKeepDeals, at most once every kRetentionEvery;
    // returns how many.
    size_t ApplyRetention();

    int SchemaVersion();

  private:
    Store(std::unique_ptr<SQLite::Database> db, Clock clock);
    int64_t MarketId(const analysis::Market& market, bool create);
    void InsertForms(int64_t refresh, const std::vector<analysis::FormStatistics>& forms);
    std::unique_ptr<SQLite::Database> db_;
    Clock clock_;
};

// The schema's steps, for the tests of migration: the file as version `version` left it.
void CreateAtVersion(const std::filesystem::path& path, int version);

}  // namespace tavro::history
