/*
 * Backs the commands that use the local history. It chooses and opens the history file, parses
 * spans, and finds a stored market by names or key: forms, suggesting near ones when there is no
 * match. It turns series, collection runs and the watchlist into Listings. Typed UTF-8 names are
 * GBK-encoded and compared exactly with stored ones. CollectMarkets queries each market through
 * the session under one deadline and one rate gate, and records each snapshot it gets.
 */
#include "cli/memory.h"

#include <algorithm>
#include <charconv>

#include "analysis/csv.h"
#include "analysis/figures.h"
#include "analysis/price.h"
#include "analysis/statistics.h"
#include "cli/print.h"
#include "deals/deals.h"
#include "history/remember.h"
#include "history/series_csv.h"
#include "net/rate_gate.h"
#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

using std::chrono::system_clock;

// Typed as key:<key> to give a key instead of a name; the rest is GBK-encoded like a name.
constexpr std::string_view kKeyPrefix = "key:";
// Typed for SERVER to mean no particular server; it matches net::kNoServer as a key.
constexpr std::string_view kNoServer = "-";
constexpr size_t kSuggestions = 5;
// A recorded market is suggested when it differs from what was typed by this many characters
// at most, or in one of its four names only.
constexpr size_t kMaxTypoDistance = 3;
// Out of four names; with three matching, a market is suggested whatever its edit distance.
constexpr int kPartsThatMustMatch = 3;

// Matches "-" (server only) by the no-server key, key:<k> by key, and anything else by a non-empty
// stored name; a market with an empty name is found only through key:.
bool Names(const analysis::Named& named, const std::string& typed, bool server) {
    if (server && typed == kNoServer) return named.key == net::kNoServer;
    if (std::string_view(typed).starts_with(kKeyPrefix))
        return named.key == scrape::EncodeGbk(typed.substr(kKeyPrefix.size()));
    return !named.name.empty() && named.name == scrape::EncodeGbk(typed);
}

std::string MarketName(const analysis::Market& m) {
    return scrape::DecodeGbk(deals::MarketName(m));
}

// An absent value becomes an empty number cell, not zero.
Cell Optional(const std::optional<double>& value) {
    return value ? Number(*value) : NoNumber();
}

// A time for scripts: spreadsheets read the CSV's as a date and time, JSON has ISO 8601.
Cell Time(system_clock::time_point at) {
    Cell cell{analysis::SpreadsheetTime(at, analysis::TimeZone::Utc), std::nullopt, false};
    cell.jsonText = analysis::IsoUtc(at);
    return cell;
}

}  // namespace

std::filesystem::path HistoryFile(const std::string& db, bool demo) {
    // An explicit --db wins, even under --demo.
    if (!db.empty()) return db;
    if (!demo) return history::DefaultPath();
    // The demo's markets are not the user's: it keeps a file of its own, and says which.
    const std::filesystem::path file = history::DemoPath();
    SayError("演示站点使用单独的历史文件：" + file.string());
    return file;
}

std::unique_ptr<history::Store> OpenHistory(const std::filesystem::path& file, bool records,
                                            const std::string& whenMissing) {
    // Only what records makes the file: asking for a history, or for the watchlist, before
    // anything was recorded leaves no empty file behind.
    std::error_code absent;
    // An empty hint lets Open create the file or OpenForReading handle its absence; an error while
    // checking existence counts as missing.
    if (!whenMissing.empty() && !std::filesystem::exists(file, absent))
        throw Stop(Exit::Failed, "还没有行情历史文件：" + file.string() + whenMissing);
    // Reading never writes: not a byte of the file, nor SQLite's side files where the folder
    // cannot take them.
    return records ? history::Store::Open(file) : history::Store::OpenForReading(file);
}

std::chrono::seconds ParseSpan(const std::string& text, const char* what) {
    // Zero stands for "all"; callers treat it as no lower bound or reject it.
    if (text == "all") return std::chrono::seconds(0);
    long long count = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, count);
    const std::string_view unit(rest, static_cast<size_t>(end - rest));
    const long long seconds = unit == "m" ? 60 : unit == "h" ? 3600 : unit == "d" ? 86400 : 0;
    // A year of days at most: a span past that is a slip, and would overflow a clock.
    if (error != std::errc() || count <= 0 || seconds == 0 || count > 366LL * 86400 / seconds)
        throw Stop(Exit::Usage, std::string(what) + "应写作 30m、24h、7d 这样的时长：" + text);
    return std::chrono::seconds(count * seconds);
}

std::optional<analysis::Market> LookUpStored(history::Store& store, const std::string& game,
                                             const std::string& area, const std::string& server,
                                             const std::string& category) {
    // The first market in the store's order matching all four names wins.
    for (const history::StoredMarket& stored : store.Markets()) {
        const analysis::Market& m = stored.market;
        if (Names(m.game, game, false) && Names(m.area, area, false) && Names(m.server, server, true) &&
            Names(m.category, category, false))
            return m;
    }
    return std::nullopt;
}

analysis::Market FindStored(history::Store& store, const std::string& game, const std::string& area,
                            const std::string& server, const std::string& category) {
    if (auto found = LookUpStored(store, game, area, server, category)) return *found;
    const std::string typed = game + " / " + area + " / " + server + " / " + category;
    std::vector<std::pair<size_t, std::string>> near;
    for (const history::StoredMarket& stored : store.Markets()) {
        const analysis::Market& m = stored.market;
        // Each bool adds 0 or 1, so this counts matching names out of four.
        const int matching = Names(m.game, game, false) + Names(m.area, area, false) +
                             Names(m.server, server, true) + Names(m.category, category, false);
        const std::string name = MarketName(m);
        const size_t distance = EditDistance(CodePoints(name), CodePoints(typed));
        // A market qualifies by three matching names, or by an edit distance of three or less
        // between its name and the typed parts joined with " / ".
        if (matching >= kPartsThatMustMatch || distance <= kMaxTypoDistance)
            near.emplace_back(distance, name);
    }
    // A stable sort keeps the store's order among equal distances, so the suggestions come out the
    // same each time.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string message = "历史中没有这个市场：" + typed;
    if (!near.empty()) {
        message += "，相近的有：";
        for (size_t i = 0; i < std::min(kSuggestions, near.size()); ++i)
            message += (i > 0 ? "；" : "") + near[i].second;
    }
    throw Stop(Exit::Usage, message);
}

std::optional<analysis::Market> MarketByKeys(const std::string& game, const std::string& area,
                                             const std::string& server, const std::string& category) {
    // Builds a market without the site or store only when every part is a key: form, or "-" for
    // the server; the names stay empty, and any plain name gives nullopt.
    auto key = [](const std::string& typed) -> std::optional<analysis::Named> {
        if (!std::string_view(typed).starts_with(kKeyPrefix)) return std::nullopt;
        return analysis::Named{{}, scrape::EncodeGbk(typed.substr(kKeyPrefix.size()))};
    };
    const auto g = key(game), a = key(area), c = key(category);
    const auto s =
        server == kNoServer ? std::optional(analysis::Named{{}, scrape::Text(net::kNoServer)}) : key(server);
    if (!g || !a || !s || !c) return std::nullopt;
    return analysis::Market{*g, *a, *s, *c};
}

Listing HistoryOf(history::Store& store, const analysis::Market& market, std::chrono::seconds since,
                  std::chrono::seconds every) {
    const system_clock::time_point from =
        since.count() == 0 ? system_clock::time_point{} : system_clock::now() - since;
    const history::Series series = store.SeriesOf(market, from, every);
    Listing listing;
    for (const history::SeriesColumn& column : history::SeriesColumns())
        listing.columns.emplace_back(column.key);
    const Cell form = FormCell(analysis::FormName(series.form));
    const std::vector<std::optional<double>> changes = history::MedianChanges(series);
    for (size_t i = 0; i < series.points.size(); ++i) {
        const history::SeriesPoint& p = series.points[i];
        std::vector<Cell> cells{Time(p.at), form, TextCell(series.unit)};
        for (size_t k = 0; k < analysis::kHistoryFigures.size(); ++k) {
            // A point with fewer figures than kHistoryFigures gets empty cells for the rest, so
            // every row keeps the full column count.
            const std::optional<double> value = k < p.figures.size() ? p.figures[k] : std::nullopt;
            const bool count = analysis::kHistoryFigures[k]->kind == analysis::FigureKind::Count;
            cells.push_back(!value  ? NoNumber()
                            : count ? Count(static_cast<size_t>(*value))
                                    : Number(*value));
        }
        // After the figures come the median change, new deals, turnover and the fetch state with
        // its GBK failure text decoded.
        cells.insert(cells.end(), {Optional(changes[i]), p.newDeals ? Count(*p.newDeals) : NoNumber(),
                                   Optional(p.turnover), State(p.ok, scrape::DecodeGbk(p.failure))});
        listing.rows.push_back(std::move(cells));
    }
    return listing;
}

Listing CollectMarkets(Session& session, history::Store& store, const std::vector<analysis::Market>& markets,
                       std::chrono::milliseconds maxTime, CollectRun& run) {
    Listing listing{{"market", "deals", "new_deals", "baseline", "state", "alert"}, {}};
    // Resets run to its default values before counting.
    run = {};
    const auto deadline = std::chrono::steady_clock::now() + maxTime;
    auto late = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    // One gate for the whole run: a site that asks to slow down is asked nothing more until
    // it said, and a second time ends the run's asking.
    net::RateGate gate(late);
    // Lets the session cut off a query in flight at the deadline; cleared below so later queries
    // on this session are not cut off.
    session.AbortWhen(late);
    for (const analysis::Market& market : markets) {
        // Once late, markets are not queried at all.
        const analysis::SnapshotPtr snapshot = late() ? nullptr : session.Query(market, gate);
        // A fetch that failed with the deadline already past counts as cut off by the time limit
        // rather than a site failure, and is not recorded.
        if (!snapshot || (snapshot->state == analysis::SnapshotState::FetchFailed && late())) {
            // Not a failure of the site: the run ran out of time before this market.
            ++run.notReached;
            run.complete = false;
            listing.rows.push_back({{MarketName(market), std::nullopt, false},
                                    NoNumber(),
                                    NoNumber(),
                                    NoNumber(),
                                    Code("skipped: max time", "未刷新：超过总时限"),
                                    NoNumber()});
            continue;
        }
        // Every other snapshot is recorded, a failed one included, so a failure becomes a gap in
        // the history.
        const history::Remembered remembered = history::Remember(store, *snapshot, history::Source::Collect);
        const history::Recorded& recorded = remembered.recorded;
        const bool ok = snapshot->state == analysis::SnapshotState::Ok;
        // Stays true only while each market was reached and fetched Ok.
        run.complete = run.complete && ok;
        // Once the gate gives up, the whole run reports it.
        run.rateLimited = run.rateLimited || gate.gaveUp();
        Cell alert = NoNumber();
        if (const auto& event = remembered.alert) {
            alert = Code((event->crossed ? "crossed: " : "cleared: ") + event->rule,
                         (event->crossed ? "已触发：" : "已恢复：") + event->rule);
        }
        // Deal counts and the baseline flag are shown only for an Ok fetch; a failure shows its
        // state alone.
        listing.rows.push_back({{MarketName(market), std::nullopt, false},
                                ok ? Count(snapshot->rows.size()) : NoNumber(),
                                ok ? Count(recorded.newDeals) : NoNumber(),
                                ok ? Flag(recorded.baseline) : NoNumber(),
                                State(ok, scrape::DecodeGbk(snapshot->failure)),
                                alert});
    }
    session.AbortWhen({});
    return listing;
}

Listing WatchlistOf(history::Store& store) {
    // One row per watched market in the store's order, with names, keys and the refresh interval
    // in minutes.
    Listing listing{{"game", "area", "server", "category", "game_key", "area_key", "server_key",
                     "category_key", "every_minutes"},
                    {}};
    for (const history::WatchEntry& entry : store.Watchlist()) {
        const analysis::Market& m = entry.market;
        listing.rows.push_back({TextCell(m.game.name), TextCell(m.area.name), TextCell(m.server.name),
                                TextCell(m.category.name), TextCell(m.game.key), TextCell(m.area.key),
                                TextCell(m.server.key), TextCell(m.category.key),
                                Count(static_cast<size_t>(entry.every.count()))});
    }
    return listing;
}

}  // namespace tavro::cli
