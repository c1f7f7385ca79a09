/*
 * Turns what the user typed into the site's games, areas, categories and servers, and runs the
 * queries that commands print. Every lookup fetches lists through Reach, which pairs the site
 * hosts with a fetch bound by the session's limits. A typed name is encoded to GBK and matched
 * exactly, or taken as a "key:" value; anything else becomes a usage Stop that names near matches.
 * Resolve chains Game, Lists, Area and a server pick into a Market, which Deals, StatsJson, Rank
 * and Compare query and shape into Listings. A site failure becomes a Stop with Exit::Failed.
 */
#include "cli/session.h"

#include <algorithm>
#include <ctime>

#include "analysis/csv.h"
#include "analysis/exports.h"
#include "analysis/figures.h"
#include "analysis/statistics.h"
#include "catalogue/catalogue.h"
#include "deals/deal_list.h"
#include "deals/deals.h"
#include "ranking/hot_games.h"
#include "ranking/ranking.h"
#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

using scrape::DecodeGbk;
using scrape::Text;

constexpr std::string_view kKeyPrefix = "key:";
constexpr std::string_view kNoServer = "-";
// At most five names are offered when a typed name is not found.
constexpr size_t kSuggestions = 5;
// A name is offered as a slip when it is at most two characters of edits away.
constexpr size_t kMaxTypoDistance = 2;

// Checks only the lead-byte patterns (0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx), that the sequence
// fits in the text, and that each following byte is 10xxxxxx. A truncated "\xE4\xB8" fails.
bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// What the user typed, as the site's GBK bytes.
Text ToGbk(const std::string& typed, const char* what) {
    if (!ValidUtf8(typed)) throw Stop(Exit::Usage, std::string(what) + "不是有效的 UTF-8 文本");
    // The text must survive encoding and decoding unchanged; a text that comes back different
    // holds a character GBK cannot represent, and is refused.
    const Text gbk = scrape::EncodeGbk(typed);
    if (DecodeGbk(gbk) != typed)
        throw Stop(Exit::Usage, std::string(what) + "“" + typed + "”含有 GBK 无法表示的字符");
    return gbk;
}

}  // namespace

// Levenshtein distance over code points; `diagonal` holds the previous row's value at j-1 before
// it is overwritten. For example, 星海远证 against 星海远征 is 1, one substitution.
size_t EditDistance(const std::u32string& a, const std::u32string& b) {
    // One row at a time.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Accepts HOST or HOST:PORT. The port is split at the first colon, so "a:1:2" fails as non-digits.
// The port needs 1 to 5 digits with a value from 1 to 65535, and the length check keeps stoi
// within range. "example.com:8080" passes; "example.com:0", "host:", ":80" and anything with a
// scheme, path, query, fragment, '@' or blank are usage errors.
std::string CheckHost(const std::string& text) {
    const bool badPort = [&] {
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return false;
        const std::string port = text.substr(colon + 1);
        return port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
               std::stoi(port) == 0 || std::stoi(port) > 65535;
    }();
    if (text.empty() || text.find("://") != std::string::npos ||
        text.find_first_of("/?#@ \t") != std::string::npos || text.front() == ':' || badPort) {
        throw Stop(Exit::Usage, "主机应写作 HOST 或 HOST:PORT（不带 http:// 和路径）：" + text);
    }
    return text;
}

Session::Session(net::SiteHosts site, net::FetchLimits limits)
    : site_(std::move(site)), limits_(std::move(limits)) {}

net::Reach Session::Reach() {
    // The lambda captures a copy of limits_, so each Reach keeps the limits that held when it was
    // made.
    return {site_, [limits = limits_](const Text& url) { return net::FetchPage(url, {}, limits); },
            workspace_};
}

namespace {

// The catalogue's lists are only cut, never shown: nothing to tell as they grow.
class Quiet final : public catalogue::OptionSink {
  public:
    void Begin(catalogue::List) override {}
    void Found(catalogue::List, std::string_view, std::string_view) override {}
    void Step() override {}
};

// Loaded lists pass through. A fetch failure and an unrecognised page both end the command with
// Exit::Failed, and the former is prefixed 页面获取失败.
const catalogue::OptionList& Checked(const catalogue::OptionList& list) {
    switch (list.state) {
        case catalogue::ListState::Loaded:
            return list;
        case catalogue::ListState::FetchFailed:
            throw Stop(Exit::Failed, "页面获取失败：" + DecodeGbk(list.failure));
        case catalogue::ListState::NotRecognised:
            throw Stop(Exit::Failed, DecodeGbk(list.failure));
    }
    return list;
}

// The option `typed` names: by name (exactly, or else the user is told the nearest), or
// "key:<key>", which goes to the site as it stands even when the list does not hold it.
analysis::Named Pick(const std::vector<catalogue::Option>& options, const std::string& typed,
                     const char* what) {
    // The key is looked up from the end of the list, so when several options share it the last one
    // gives the name.
    if (std::string_view(typed).starts_with(kKeyPrefix)) {
        const Text key = ToGbk(typed.substr(kKeyPrefix.size()), what);
        for (auto it = options.rbegin(); it != options.rend(); ++it) {
            if (it->key == key) return {it->name, it->key};
        }
        // A key the list does not hold has no name: the key is never stored as one.
        return {Text(), key};
    }
    const Text name = ToGbk(typed, what);
    std::vector<std::string> begins, contains;
    for (const catalogue::Option& option : options) {
        // An exact name returns at once, in list order. Otherwise prefix matches (case ignored)
        // and then substring matches are gathered as suggestions.
        if (option.name == name) return {option.name, option.key};
        if (scrape::StartsWithIgnoringCase(option.name, name)) {
            begins.push_back(DecodeGbk(option.name));
        } else if (scrape::FindText(option.name, name, 1, scrape::Case::Ignore) != scrape::kNotFound) {
            contains.push_back(DecodeGbk(option.name));
        }
    }
    begins.insert(begins.end(), contains.begin(), contains.end());
    // A name typed with a slip (星海远证 for 星海远征) is found by its distance in characters.
    const std::u32string wanted = CodePoints(typed);
    // Slip matches are added only while fewer than five suggestions exist, and a name already
    // offered is not repeated.
    for (size_t i = 0; i < options.size() && begins.size() < kSuggestions; ++i) {
        const std::string item = DecodeGbk(options[i].name);
        if (std::find(begins.begin(), begins.end(), item) == begins.end() &&
            EditDistance(CodePoints(item), wanted) <= kMaxTypoDistance)
            begins.push_back(item);
    }
    std::string message = std::string("没有名为“") + typed + "”的" + what;
    if (!begins.empty()) {
        message += "，相近的有：";
        for (size_t i = 0; i < std::min(kSuggestions, begins.size()); ++i)
            message += (i > 0 ? "、" : "") + begins[i];
    }
    // Every name path without an exact match ends here, with or without suggestions.
    throw Stop(Exit::Usage, message);
}

Listing NamesAndKeys(const catalogue::OptionList& list) {
    Listing listing{{"name", "key"}, {}};
    for (const catalogue::Option& option : list.options)
        listing.rows.push_back({TextCell(option.name), TextCell(option.key)});
    return listing;
}

}  // namespace

// Pick with an empty list returns the key with an empty name, so no game page is fetched.
analysis::Named Session::Game(const std::string& game) {
    // A key needs no list: the site is asked with it as it stands.
    if (std::string_view(game).starts_with(kKeyPrefix)) return Pick({}, game, "游戏");
    Quiet quiet;
    return Pick(Checked(catalogue::LoadGameList(Reach(), quiet)).options, game, "游戏");
}

// The game is picked first, since its key is what the area and category lists are loaded by; a
// failed area list throws here.
Session::AreaLists Session::Lists(const std::string& game) {
    AreaLists lists{Game(game), {}};
    Quiet quiet;
    lists.lists = catalogue::LoadAreasAndCategories(Reach(), lists.game.key, quiet);
    Checked(lists.lists.areas);
    return lists;
}

Session::AreaChoice Session::Area(const std::string& game, const std::string& area,
                                  const std::string& category) {
    AreaLists lists = Lists(game);
    AreaChoice choice{lists.game, Pick(lists.lists.areas.options, area, "区"), {}, {}};
    // The category stays empty, with an empty key, when none is named; the servers are then loaded
    // with that empty key.
    if (category.empty()) {
        // No category named: the site's own first choice, as a fresh page has it.
        choice.category = {};
    } else {
        choice.category = Pick(lists.lists.categories.options, category, "类别");
    }
    Quiet quiet;
    choice.servers = Checked(
        catalogue::LoadServers(Reach(), choice.category.key, choice.game.key, choice.area.key, quiet));
    return choice;
}

Listing Session::Games() {
    Quiet quiet;
    return NamesAndKeys(Checked(catalogue::LoadGameList(Reach(), quiet)));
}

Listing Session::Areas(const std::string& game) {
    return NamesAndKeys(Lists(game).lists.areas);
}

Listing Session::Categories(const std::string& game) {
    return NamesAndKeys(Lists(game).lists.categories);
}

Listing Session::Servers(const std::string& game, const std::string& area, const std::string& category) {
    return NamesAndKeys(Area(game, area, category).servers);
}

analysis::Market Session::Resolve(const std::string& game, const std::string& area, const std::string& server,
                                  const std::string& category) {
    const AreaChoice choice = Area(game, area, category);
    // "-" gives a server with net::kNoServer as key and no name. The server list is still loaded
    // by Area but not searched.
    const analysis::Named chosenServer = server == kNoServer ? analysis::Named{{}, Text(net::kNoServer)}
                                                             : Pick(choice.servers.options, server, "服务器");
    return {choice.game, choice.area, chosenServer, choice.category};
}

analysis::SnapshotPtr Session::Query(const analysis::Market& market) {
    return deals::QueryLatestDeals(Reach(), market);
}

// Each page fetch of this query goes through gate.Fetch. The gate is captured by reference and
// must outlive the query.
analysis::SnapshotPtr Session::Query(const analysis::Market& market, net::RateGate& gate) {
    net::Reach reach = Reach();
    reach.fetch = [&gate, fetch = reach.fetch](const Text& url) { return gate.Fetch(fetch, url); };
    return deals::QueryLatestDeals(reach, market);
}

analysis::SnapshotPtr Session::QueryDeals(const std::string& game, const std::string& area,
                                          const std::string& server, const std::string& category) {
    const analysis::SnapshotPtr snapshot = Query(Resolve(game, area, server, category));
    // Any state other than Ok ends the command, with the site's failure text decoded.
    if (snapshot->state != analysis::SnapshotState::Ok)
        throw Stop(Exit::Failed, "查询失败：" + DecodeGbk(snapshot->failure));
    return snapshot;
}

Listing Session::Deals(const std::string& game, const std::string& area, const std::string& server,
                       const std::string& category) {
    const analysis::SnapshotPtr snapshot = QueryDeals(game, area, server, category);
    Listing listing{
        {"title", "unit_price", "price_value", "price_unit", "price_form", "amount", "amount_value", "link"},
        {}};
    const std::span<const analysis::ParsedDeal> parsed = snapshot->rows.parsed();
    // parsed() is read index by index with rows. An unrecognised form leaves price_value unread
    // and the unit empty, while price_form still names the form.
    for (size_t i = 0; i < snapshot->rows.size(); ++i) {
        const analysis::DealRow& row = snapshot->rows[i];
        const analysis::ParsedDeal& deal = parsed[i];
        const bool known = deal.form != analysis::PriceForm::Unrecognised;
        listing.rows.push_back({TextCell(row.title), TextCell(row.unitPrice),
                                known ? Number(deal.value) : NoNumber(), known ? TextCell(deal.unit) : Cell{},
                                FormCell(analysis::FormName(deal.form)), TextCell(row.amount),
                                Number(deal.amount), TextCell(row.link)});
    }
    return listing;
}

namespace {

// The site's count as a number for scripts: plain digits only, null otherwise.
nlohmann::ordered_json SiteCountValue(std::string_view count) {
    // The length is bounded by kMaxCountBytes before stoull, and only plain digits pass: "1234"
    // gives 1234, while "1,234" or "" give null.
    if (count.empty() || count.size() > deals::kMaxCountBytes ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return nullptr;
    return static_cast<unsigned long long>(std::stoull(std::string(count)));
}

}  // namespace

nlohmann::ordered_json Session::StatsJson(const std::string& game, const std::string& area,
                                          const std::string& server, const std::string& category,
                                          Listing& perForm) {
    const analysis::SnapshotPtr snapshot = QueryDeals(game, area, server, category);
    const analysis::DealStatistics& stats = snapshot->rows.statistics();
    // perForm is filled for the caller's table or CSV, and the same rows become the "forms" array.
    perForm = {{"form", "unit"}, {}};
    for (const analysis::FormFigure& figure : analysis::kFormFigures)
        perForm.columns.emplace_back(figure.field);
    nlohmann::ordered_json forms = nlohmann::ordered_json::array();
    for (const analysis::FormStatistics& f : stats.forms) {
        std::vector<Cell> row{FormCell(analysis::FormName(f.form)), TextCell(f.unit)};
        for (const analysis::FormFigure& figure : analysis::kFormFigures)
            row.push_back(FigureCell(figure, f));
        perForm.rows.push_back(std::move(row));
    }
    forms = AsJson(perForm);
    // Key-only picks have no name, so the key stands in for it.
    auto name = [](const analysis::Named& n) { return DecodeGbk(n.name.empty() ? n.key : n.name); };
    return {
        {"selection",
         {{"game", name(snapshot->game)},
          {"area", name(snapshot->area)},
          {"server", snapshot->server.key == "-1" ? std::string() : name(snapshot->server)},
          {"category", name(snapshot->category)}}},
        {"fetched_at", analysis::IsoUtc(snapshot->fetchedAt)},
        {"site_count", DecodeGbk(snapshot->siteCount)},
        {"site_count_value", SiteCountValue(snapshot->siteCount)},
        {"deals", stats.deals},
        {"total", DecodeGbk(snapshot->total)},
        {"total_value", snapshot->total.empty() ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(scrape::ToNumber(snapshot->total))},
        {"unrecognised", stats.unrecognised},
        {"unreadable_amounts", stats.unreadableAmounts},
        {"forms", forms}};
}

namespace {

// A loaded page passes; a fetch failure or an unrecognised page ends the command with
// Exit::Failed.
void CheckHotGames(const ranking::HotGames& hot) {
    if (hot.state == ranking::HotGames::State::FetchFailed)
        throw Stop(Exit::Failed, "页面获取失败：" + DecodeGbk(hot.failure));
    if (hot.state == ranking::HotGames::State::NotRecognised)
        throw Stop(Exit::Failed, DecodeGbk(hot.failure));
}

}  // namespace

Listing Session::Hot() {
    ranking::HotGameSink quiet;
    const ranking::HotGames hot = ranking::LoadHotGames(Reach(), quiet);
    CheckHotGames(hot);
    Listing listing{{"name", "key"}, {}};
    for (size_t i = 0; i < hot.names.size(); ++i)
        listing.rows.push_back(
            {TextCell(hot.names[i]), TextCell(i < hot.keys.size() ? hot.keys[i] : Text())});
    return listing;
}

Listing Session::Rank(bool& complete, std::string& summary) {
    ranking::HotGameSink quiet;
    const ranking::HotGames hot = ranking::LoadHotGames(Reach(), quiet);
    CheckHotGames(hot);
    // Up to the count the window would write beside the list: every game the page names.
    const double games = static_cast<double>(hot.names.size());
    // Only status lines are passed on, decoded to UTF-8, and only when the session has a progress
    // callback.
    struct Progress final : ranking::RankingSink {
        std::function<void(const std::string&)> show;
        void Status(const Text& line) override {
            if (show) show(DecodeGbk(line));
        }
        void Cut(const analysis::DealRows&) override {}
        void Ranked(const analysis::RankedGame&) override {}
        void Next() override {}
    } progress;
    progress.show = progress_;
    const analysis::RankingPtr ranking =
        ranking::RankHotGames(Reach(), {hot.names, hot.keys, [games] { return games; }}, progress);
    Listing listing{{"name", "key", "total", "total_value", "status"}, {}};
    complete = true;
    for (const analysis::RankedGame& game : ranking->games) {
        // complete stays true only when every ranked game was fetched; a list with no games counts
        // as complete.
        complete = complete && game.fetched;
        // A failed game has no total: what its error page held is not its turnover.
        listing.rows.push_back({TextCell(game.name), TextCell(game.key),
                                game.fetched ? TextCell(game.total) : Cell{},
                                game.fetched ? Number(scrape::ToNumber(game.total)) : NoNumber(),
                                State(game.fetched, DecodeGbk(game.failure))});
    }
    // Fewer ranked games than the page names marks the listing as truncated, e.g. 8 of 10.
    if (ranking->games.size() < hot.names.size())
        listing.truncated = {ranking->games.size(), hot.names.size()};
    summary = DecodeGbk(ranking->summary);
    return listing;
}

Listing Session::Compare(const std::string& game, const std::string& area, const std::string& category,
                         bool& complete, std::string& summary) {
    const AreaChoice choice = Area(game, area, category);
    deals::ServersOfArea servers{choice.game, choice.area, choice.category, {}};
    for (const catalogue::Option& option : choice.servers.options)
        servers.servers.push_back({option.name, option.key});
    const net::Reach reach = Reach();
    const analysis::ComparisonPtr comparison = deals::CompareServers(
        {site_, reach.fetch, reach.fetch, {}}, servers, [this](const analysis::ComparisonPtr& now) {
            if (progress_ && now->running) progress_(DecodeGbk(now->progress));
        });
    // One form shared across the rows, when there is one, so the figures compare like with like.
    const std::optional<analysis::FormKey> common = analysis::CommonForm(*comparison);
    Listing listing{{"server", "key", "site_count", "deals", "total_value", "form", "unit"}, {}};
    for (const analysis::FormFigure* figure : analysis::kComparisonFigures)
        listing.columns.emplace_back(figure->field);
    listing.columns.emplace_back("status");
    // No rows at all counts as incomplete; otherwise every row must have been compared.
    complete = !comparison->rows.empty();
    for (const analysis::ServerRow& row : comparison->rows) {
        const bool compared = row.state == analysis::ServerRow::State::Compared;
        complete = complete && compared;
        // Each row in its own terms where it has no deals in the comparison's common form.
        const analysis::FormStatistics* f = compared ? analysis::ShownForm(row, common) : nullptr;
        std::vector<Cell> cells{TextCell(row.server.name),
                                TextCell(row.server.key),
                                TextCell(row.siteCount),
                                compared ? Count(row.deals) : NoNumber(),
                                compared ? Number(row.turnover) : NoNumber(),
                                f ? FormCell(analysis::FormName(f->form)) : Cell{},
                                f ? TextCell(f->unit) : Cell{}};
        for (const analysis::FormFigure* figure : analysis::kComparisonFigures)
            cells.push_back(f ? FigureCell(*figure, *f) : NoNumber());
        cells.push_back(State(compared, DecodeGbk(row.failure)));
        listing.rows.push_back(std::move(cells));
    }
    // Fewer rows than servers in the area marks the listing as truncated.
    if (comparison->rows.size() < comparison->servers)
        listing.truncated = {comparison->rows.size(), comparison->servers};
    summary = DecodeGbk(comparison->progress);
    return listing;
}

}  // namespace tavro::cli
