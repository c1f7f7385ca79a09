/*
 * Measures the history store against plain SQLite baselines, printing each figure as minimum and
 * median beside its baseline's. It times recording one page of deals into a market the store has
 * not seen, then recording the same deals again an hour later. It times a month-long hourly series
 * from a large store, compared with a hand-written SQL aggregate and with a store that holds only
 * that market. It also reports bytes on disk per deal beside the size of each deal's texts. All
 * snapshots are cut from the same page by SnapshotOf, and markets differ only in their game key.
 * All files live in a temporary directory named after the process id, which is removed at the end.
 */
#include "bench/history_bench.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "analysis/price.h"
#include "bench/measure.h"
#include "deals/deal_list.h"
#include "history/store.h"

namespace tavro::bench {
namespace {

using std::chrono::system_clock;
using namespace std::chrono_literals;

// Samples per recording figure: after sorting, the median is sample 2 of 0..4.
constexpr int kRepetitions = 5;
constexpr int kMarkets = 100;
// 720 hourly refreshes: FillStore writes one per hour, and the series must return exactly this
// many points or the bench aborts.
constexpr int kHours = 30 * 24;
constexpr int kDealsPerHour = 100;  // the watched market: a new hundred every hour
// Series figures take 20 samples, so the median is the sorted sample at index 10.
constexpr int kSeriesRepetitions = 20;

// The ratio compares medians only: for example, 12 ms against a baseline of 8 ms prints 1.50.
void Print(const char* name, Figure figure, Figure baseline, const char* target) {
    std::printf("%-15s %10.2f / %10.2f ms   baseline %10.2f / %10.2f ms   ratio %6.2f   target %s\n", name,
                figure.min, figure.median, baseline.min, baseline.median, figure.median / baseline.median,
                target);
}

// Only the game's key varies ("G" plus n), so market 0 has the keys G0, A, S and C, the same
// values DirectSeries binds.
analysis::Market MarketNumber(int n) {
    const std::string key = std::to_string(n);
    return {{"g", "G" + key}, {"a", "A"}, {"s", "S"}, {"c", "C"}};
}

// Parses the page as if it had just been fetched for this market, then sets fetchedAt to `at`, so
// the caller decides when the refresh happened.
analysis::DealSnapshot SnapshotOf(const std::string& page, const analysis::Market& market,
                                  system_clock::time_point at) {
    analysis::DealSnapshot s =
        deals::MakeSnapshot(net::FetchResult{page}, market.game, market.area, market.server, market.category);
    s.fetchedAt = at;
    return s;
}

// The same rows inserted as plainly as SQLite allows: one prepared statement, one transaction,
// no de-duplication and no statistics.
double BareInsert(const std::filesystem::path& file, const analysis::DealSnapshot& snapshot) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
        "CREATE TABLE IF NOT EXISTS deals(key BLOB, first_refresh INTEGER, first_at INTEGER, title BLOB,"
        " price_text BLOB, value REAL, form INTEGER, unit BLOB, amount REAL)",
        nullptr, nullptr, nullptr);
    // Only the transaction is timed: begin, prepare, one step per row, finalize and commit.
    const double ms = Time([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // first_refresh and first_at are fixed constants, so no refresh row or clock is involved.
        sqlite3_prepare_v2(db, "INSERT INTO deals VALUES(?, 1, 0, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (const analysis::DealRow& row : snapshot.rows) {
            // The price is parsed inside the timed loop, so the baseline pays the same parse cost
            // for each row.
            const analysis::Price price = analysis::ParsePrice(row.unitPrice);
            // SQLITE_STATIC is enough because each row's texts stay alive in `snapshot` until the
            // step that reads them is done.
            sqlite3_bind_blob(insert, 1, row.link.data(), static_cast<int>(row.link.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 2, row.title.data(), static_cast<int>(row.title.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, row.unitPrice.data(), static_cast<int>(row.unitPrice.size()),
                              SQLITE_STATIC);
            sqlite3_bind_double(insert, 4, price.value);
            sqlite3_bind_int(insert, 5, static_cast<int>(price.form));
            sqlite3_bind_blob(insert, 6, price.unit.data(), static_cast<int>(price.unit.size()),
                              SQLITE_STATIC);
            sqlite3_bind_double(insert, 7, analysis::AmountValue(row.amount));
            sqlite3_step(insert);
            // Resetting lets the one prepared statement be reused; the next row's binds overwrite
            // every parameter.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return ms;
}

// The series' aggregate written directly in SQL: per hour, the refreshes, new deals and
// turnover, the extremes and the last median.
double DirectSeries(const std::filesystem::path& file, system_clock::time_point since) {
    sqlite3* db = nullptr;
    // The store file is opened read-only, so the timed query cannot change what the store's own
    // series reads.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms = Time([&] {
        sqlite3_stmt* s = nullptr;
        // Hours are derived as r.at / 3600000, because r.at is in milliseconds, which matches the
        // bound `since` at ?2.
        sqlite3_prepare_v2(
            db,
            "SELECT r.at / 3600000, COUNT(*), SUM(r.new_deals), SUM(r.new_turnover), MIN(f.min),"
            " MAX(f.max), MAX(r.at), f.median FROM markets m JOIN refreshes r ON r.market = m.id"
            " LEFT JOIN refresh_forms f ON f.refresh = r.id AND f.form = 0"
            " WHERE m.game_key = ?1 AND m.area_key = ?3 AND m.server_key = ?4 AND m.category_key = ?5"
            " AND r.at >= ?2 GROUP BY 1 ORDER BY 1",
            -1, &s, nullptr);
        // The keys are blobs, as the store keeps them: a text never equals a blob in SQLite.
        sqlite3_bind_blob(s, 1, "G0", 2, SQLITE_STATIC);
        sqlite3_bind_blob(s, 3, "A", 1, SQLITE_STATIC);
        sqlite3_bind_blob(s, 4, "S", 1, SQLITE_STATIC);
        sqlite3_bind_blob(s, 5, "C", 1, SQLITE_STATIC);
        sqlite3_bind_int64(
            s, 2, std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count());
        // The rows are only counted; an empty result aborts, so a query that finds nothing is
        // never timed as fast.
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(s);
        if (rows == 0) std::abort();
    });
    sqlite3_close(db);
    return ms;
}

// A store of the watched market (G0) with a month of hourly refreshes, and `others` more
// markets of a whole page each.
void FillStore(const std::filesystem::path& file, const std::string& page, int others,
               system_clock::time_point start) {
    // The store's clock is fixed at 31 days after `start`, so every hourly refresh of the month
    // lies in its past.
    auto store = history::Store::Open(file, [start] { return start + 24h * 31; });
    const analysis::DealSnapshot whole = SnapshotOf(page, MarketNumber(0), start);
    // The window of 1000 rows starts at hour*100 modulo (rows - 1000); the page needs more than
    // 1000 rows. With 10000 rows, hour 3 takes rows 300..1299, and hour 90 wraps back to 0.
    for (int hour = 0; hour < kHours; ++hour) {
        // A sliding window over the page's rows: each hour a hundred new ones.
        std::vector<analysis::DealRow> rows(
            whole.rows.begin() + (hour * kDealsPerHour) % (whole.rows.size() - 1000),
            whole.rows.begin() + (hour * kDealsPerHour) % (whole.rows.size() - 1000) + 1000);
        // The whole snapshot is copied for its market fields, and then only its rows are replaced
        // by the window.
        analysis::DealSnapshot s = whole;
        std::vector<analysis::DealRow> copied(rows.begin(), rows.end());
        s.rows = analysis::DealRows(std::move(copied));
        s.fetchedAt = start + std::chrono::hours(hour);
        store->Record(s, history::Source::Collect);
    }
    // Each other market gets a single refresh of the whole page at `start`.
    for (int m = 1; m <= others; ++m)
        store->Record(SnapshotOf(page, MarketNumber(m), start), history::Source::Collect);
}

}  // namespace

void BenchHistory(const std::string& page) {
    // The process id in the name keeps concurrent runs from sharing files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavro-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // `start` is floored to the hour and lies 31 days back, so the 30 days of hourly buckets from
    // it fall before the stores' fixed now.
    const system_clock::time_point start =
        std::chrono::floor<std::chrono::hours>(system_clock::now()) - 24h * 31;

    // Recording one refresh of 10000 deals: new market each time, so every deal is inserted
    // after its de-duplication check.
    const auto recordFile = dir / "record.sqlite";
    auto store = history::Store::Open(recordFile);
    // Pre-incremented on each repetition, so the records go to markets 1001..1005, each new to
    // this store.
    int market = 1000;
    const Figure record = Measure(kRepetitions, [&] {
        const analysis::DealSnapshot s = SnapshotOf(page, MarketNumber(++market), start);
        return Time([&] { store->Record(s, history::Source::Collect); });
    });
    // Uses the last market recorded (1005) one hour later, so every row is already known to the
    // store.
    const Figure again = Measure(kRepetitions, [&] {
        const analysis::DealSnapshot s = SnapshotOf(page, MarketNumber(market), start + 1h);
        return Time([&] { store->Record(s, history::Source::Collect); });
    });
    int bare = 0;
    // Each repetition writes a fresh file (bare1..bare5), so rows never pile up. The snapshot is
    // built as an argument before BareInsert's timer starts.
    const Figure bareInsert = Measure(kRepetitions, [&] {
        return BareInsert(dir / ("bare" + std::to_string(++bare) + ".sqlite"),
                          SnapshotOf(page, MarketNumber(0), start));
    });
    Print("record 10000", record, bareInsert, "≤ 1.5×");
    Print("record again", again, bareInsert, "(every deal seen before)");

    // A month's hourly series of one market from a store of about a million deals.
    const auto large = dir / "large.sqlite";
    const auto alone = dir / "alone.sqlite";
    // The fill is timed once, not repeated, and is only reported in seconds.
    const double fillMs = Time([&] { FillStore(large, page, kMarkets - 1, start); });
    // The same month of refreshes with no other markets: the baseline for what the other 99
    // markets add.
    FillStore(alone, page, 0, start);
    auto big = history::Store::Open(large, [start] { return start + 24h * 31; });
    auto single = history::Store::Open(alone, [start] { return start + 24h * 31; });
    const Figure series = Measure(kSeriesRepetitions, [&] {
        return Time([&] {
            const size_t points = big->SeriesOf(MarketNumber(0), start, 1h).points.size();
            if (points != static_cast<size_t>(kHours)) {
                std::fprintf(stderr, "tavro-bench: the series has %zu points, not %d\n", points, kHours);
                std::abort();
            }
        });
    });
    const Figure seriesAlone = Measure(
        kSeriesRepetitions, [&] { return Time([&] { single->SeriesOf(MarketNumber(0), start, 1h); }); });
    // Each sample reopens the file, so the SQL baseline includes one open and close.
    const Figure direct = Measure(kSeriesRepetitions, [&] { return DirectSeries(large, start); });
    sqlite3* db = nullptr;
    sqlite3_open_v2(large.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    // The length of each stored text, summed over all deals; it is divided by the count below to
    // get per-deal text bytes.
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*), SUM(length(key) + length(title) + length(price_text)) FROM deals",
                       -1, &count, nullptr);
    sqlite3_step(count);
    const auto deals = sqlite3_column_int64(count, 0);
    const auto textBytes = sqlite3_column_int64(count, 1);
    sqlite3_finalize(count);
    sqlite3_close(db);
    std::printf("%-15s %lld deals of %d markets, filled in %.1f s\n", "history store",
                static_cast<long long>(deals), kMarkets, fillMs / 1000);
    Print("series 30d/1h", series, direct, "≤ 1.5× the SQL aggregate");
    // Compares against the store holding only G0, so the ratio shows what the other markets cost
    // the same query.
    Print("series alone", series, seriesAlone, "≤ 1.5× (the other markets cost nothing)");
    // The large store is closed first, so its connection is gone before the log is checkpointed.
    big.reset();
    // What the file holds once its write-ahead log is folded in.
    {
        sqlite3* checkpoint = nullptr;
        sqlite3_open(large.c_str(), &checkpoint);
        // TRUNCATE writes the write-ahead log back into the main file and empties it, so file_size
        // measures everything.
        sqlite3_exec(checkpoint, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(checkpoint);
    }
    // The four texts: the link (kept as its path, the key), the title, the price text, and the
    // amount (kept as its value).
    size_t amountBytes = 0;
    // The amount is stored as a number, so its text size is averaged over the page's own rows
    // instead.
    const analysis::DealSnapshot s = SnapshotOf(page, MarketNumber(0), start);
    for (const analysis::DealRow& row : s.rows)
        amountBytes += row.amount.size();
    // For example, 120 bytes of stored text per deal plus 8 bytes of amount text per row gives
    // 128.
    const double perDealText = static_cast<double>(textBytes) / static_cast<double>(deals) +
                               static_cast<double>(amountBytes) / static_cast<double>(s.rows.size());
    std::printf(
        "%-15s %10.1f bytes on disk a deal   its texts %6.1f bytes   ratio %6.2f\n", "history bytes",
        static_cast<double>(std::filesystem::file_size(large)) / static_cast<double>(deals), perDealText,
        static_cast<double>(std::filesystem::file_size(large)) / static_cast<double>(deals) / perDealText);
    std::filesystem::remove_all(dir);
}

}  // namespace tavro::bench
