#include "cli/memory.h"

#include <charconv>

#include "analysis/csv.h"
#include "analysis/price.h"
#include "analysis/statistics.h"
#include "deals/deals.h"
#include "history/series_csv.h"
#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

using std::chrono::system_clock;

constexpr std::string_view kKeyPrefix = "key:";
constexpr std::string_view kNoServer = "-";

bool Names(const analysis::Named& named, const std::string& typed, bool server) {
    if (server && typed == kNoServer) return named.key == net::kNoServer;
    if (std::string_view(typed).starts_with(kKeyPrefix))
        return named.key == scrape::EncodeGbk(typed.substr(kKeyPrefix.size()));
    return !named.name.empty() && named.name == scrape::EncodeGbk(typed);
}

std::string MarketName(const analysis::Market& m) {
    return scrape::DecodeGbk(deals::MarketName(m));
}

Cell Optional(const std::optional<double>& value) {
    return value ? Number(*value) : NoNumber();
}

}  // namespace

std::chrono::seconds ParseSpan(const std::string& text, const char* what) {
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

analysis::Market FindStored(history::Store& store, const std::string& game, const std::string& area,
                            const std::string& server, const std::string& category) {
    for (const history::StoredMarket& stored : store.Markets()) {
        const analysis::Market& m = stored.market;
        if (Names(m.game, game, false) && Names(m.area, area, false) && Names(m.server, server, true) &&
            Names(m.category, category, false))
            return m;
    }
    throw Stop(Exit::Failed,
               "历史中没有这个市场：" + game + " / " + area + " / " + server + " / " + category);
}

Listing HistoryOf(history::Store& store, const analysis::Market& market, std::chrono::seconds since,
                  std::chrono::seconds every) {
    const system_clock::time_point from =
        since.count() == 0 ? system_clock::time_point{} : system_clock::now() - since;
    const history::Series series = store.SeriesOf(market, from, every);
    Listing listing{{history::kSeriesColumns.begin(), history::kSeriesColumns.end()}, {}};
    const Cell form{std::string(analysis::FormName(series.form)), std::nullopt, false};
    for (const history::SeriesPoint& p : series.points) {
        listing.rows.push_back(
            {{analysis::IsoUtc(p.at), std::nullopt, false},
             form,
             Text_(series.unit),
             Optional(p.median),
             Optional(p.p25),
             Optional(p.p75),
             Optional(p.min),
             Optional(p.max),
             p.newDeals ? Count(*p.newDeals) : NoNumber(),
             Optional(p.turnover),
             {p.ok ? "ok" : "failed: " + scrape::DecodeGbk(p.failure), std::nullopt, false}});
    }
    return listing;
}

Listing Collect(Session& session, history::Store& store, const std::vector<analysis::Market>& markets,
                bool& complete) {
    Listing listing{{"market", "deals", "new_deals", "baseline", "state", "alert"}, {}};
    complete = true;
    const std::vector<history::WatchEntry> watched = store.Watchlist();
    for (const analysis::Market& market : markets) {
        const analysis::SnapshotPtr snapshot = session.Query(market);
        const history::Recorded recorded = store.Record(*snapshot, history::Source::Collect);
        const bool ok = snapshot->state == analysis::SnapshotState::Ok;
        complete = complete && ok;
        // The watched market's alert, judged on this refresh as the window judges it.
        std::string alert;
        for (const history::WatchEntry& entry : watched) {
            if (!entry.alert || !analysis::SameMarket(entry.market, market)) continue;
            const history::AlertChange change =
                history::Judge(*entry.alert, entry.alertCrossed, recorded.forms);
            if (change == history::AlertChange::None) continue;
            store.SetAlertCrossed(market, change == history::AlertChange::Crossed);
            const analysis::FormStatistics& main = recorded.forms.front();
            alert = (change == history::AlertChange::Crossed ? "crossed: " : "cleared: ") +
                    history::Describe(*entry.alert, main.form, scrape::DecodeGbk(main.unit));
        }
        listing.rows.push_back(
            {{MarketName(market), std::nullopt, false},
             ok ? Count(snapshot->rows.size()) : NoNumber(),
             ok ? Count(recorded.newDeals) : NoNumber(),
             {recorded.baseline ? "yes" : "no", std::nullopt, false},
             {ok ? "ok" : "failed: " + scrape::DecodeGbk(snapshot->failure), std::nullopt, false},
             {alert, std::nullopt, false}});
    }
    return listing;
}

Listing WatchlistOf(history::Store& store) {
    Listing listing{{"game", "area", "server", "category", "game_key", "area_key", "server_key",
                     "category_key", "every_minutes"},
                    {}};
    for (const history::WatchEntry& entry : store.Watchlist()) {
        const analysis::Market& m = entry.market;
        listing.rows.push_back({Text_(m.game.name), Text_(m.area.name), Text_(m.server.name),
                                Text_(m.category.name), Text_(m.game.key), Text_(m.area.key),
                                Text_(m.server.key), Text_(m.category.key),
                                Count(static_cast<size_t>(entry.every.count()))});
    }
    return listing;
}

}  // namespace tavro::cli
