#include "cli/session.h"

#include <algorithm>
#include <ctime>

#include "analysis/exports.h"
#include "analysis/figures.h"
#include "analysis/statistics.h"
#include "catalogue/catalogue.h"
#include "deals/deals.h"
#include "ranking/hot_games.h"
#include "ranking/ranking.h"
#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

using controls::ListBox;
using scrape::DecodeGbk;
using scrape::Text;

constexpr std::string_view kKeyPrefix = "key:";
constexpr std::string_view kNoServer = "-";
constexpr size_t kSuggestions = 5;
constexpr size_t kMaxTypoDistance = 2;

// Levenshtein distance, one row at a time.
size_t EditDistance(const std::u32string& a, const std::u32string& b) {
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
    const Text gbk = scrape::EncodeGbk(typed);
    if (DecodeGbk(gbk) != typed)
        throw Stop(Exit::Usage, std::string(what) + "“" + typed + "”含有 GBK 无法表示的字符");
    return gbk;
}

Cell Text_(std::string_view gbk) {
    return {DecodeGbk(gbk), std::nullopt, false};
}

Cell Number(double value) {
    const std::string text = analysis::PlainNumber(value);
    if (text.empty()) return NoNumber();
    // The number as its plain text says it: 7.77, not its binary neighbour.
    return {text, std::stod(text), false};
}

Cell Count(size_t value) {
    return {std::to_string(value), static_cast<double>(value), true};
}

std::string IsoTime(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

}  // namespace

void ProgressControls::Published(const controls::Publication& publication) {
    if (!progress) return;
    if (const auto* comparison = std::get_if<analysis::ComparisonPtr>(&publication)) {
        if (*comparison && (*comparison)->running) progress(DecodeGbk((*comparison)->progress));
    }
}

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

void Session::Run(void (*action)(controls::ActionContext&)) {
    scrape::ScrapeWorkspace workspace;
    const net::FetchLimits limits = limits_;
    auto fetch = [this, limits](const Text& url) {
        net::FetchResult result = net::FetchPage(url, {}, limits);
        if (result.outcome != net::FetchOutcome::Ok) lastFailure_ = result;
        return result;
    };
    auto concurrently = [limits](const Text& url) { return net::FetchPage(url, {}, limits); };
    controls::ActionContext context{controls_, workspace, site_, fetch, {}, concurrently};
    action(context);
    lastPage_ = std::move(workspace.page);
}

void Session::ThrowIfNotRecognised(bool (*holdsList)(std::string_view page)) {
    if (!holdsList(lastPage_)) throw Stop(Exit::Failed, "页面格式无法识别");
}

void Session::ThrowIfFailed() {
    if (!lastFailure_) return;
    const std::string reason = DecodeGbk(net::DescribeFailure(*lastFailure_));
    lastFailure_.reset();
    throw Stop(Exit::Failed, "页面获取失败：" + reason);
}

void Session::Select(ListBox box, ListBox twin, const std::string& typed, const char* what) {
    auto& c = controls_;
    if (std::string_view(typed).starts_with(kKeyPrefix)) {
        const Text key = ToGbk(typed.substr(kKeyPrefix.size()), what);
        int index = -1;
        for (int i = 0; i < c.ListBoxCount(twin); ++i) {
            if (c.ListBoxItemText(twin, i) == key) index = i;
        }
        if (index < 0) {
            // A key the list does not hold goes to the site as it stands.
            c.ListBoxAdd(box, key);
            c.ListBoxAdd(twin, key);
            index = c.ListBoxCount(box) - 1;
        }
        c.ListBoxSetCurrent(box, index);
        c.ListBoxSetCurrent(twin, index);
        return;
    }
    const Text name = ToGbk(typed, what);
    std::vector<std::string> begins, contains;
    for (int i = 0; i < c.ListBoxCount(box); ++i) {
        const Text item = c.ListBoxItemText(box, i);
        if (item == name) {
            c.ListBoxSetCurrent(box, i);
            c.ListBoxSetCurrent(twin, i);
            return;
        }
        if (scrape::StartsWithIgnoringCase(item, name)) {
            begins.push_back(DecodeGbk(item));
        } else if (scrape::FindText(item, name, 1, scrape::Case::Ignore) != scrape::kNotFound) {
            contains.push_back(DecodeGbk(item));
        }
    }
    begins.insert(begins.end(), contains.begin(), contains.end());
    // A name typed with a slip (星海远证 for 星海远征) is found by its distance in characters.
    const std::u32string wanted = CodePoints(typed);
    for (int i = 0; i < c.ListBoxCount(box) && begins.size() < kSuggestions; ++i) {
        const std::string item = DecodeGbk(c.ListBoxItemText(box, i));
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
    throw Stop(Exit::Usage, message);
}

void Session::SelectGame(const std::string& game) {
    if (!std::string_view(game).starts_with(kKeyPrefix)) {
        Run(catalogue::LoadGameList);
        ThrowIfFailed();
        ThrowIfNotRecognised(catalogue::HoldsGameList);
    }
    Select(ListBox::游戏名, ListBox::游戏名1, game, "游戏");
}

void Session::SelectArea(const std::string& game, const std::string& area) {
    SelectGame(game);
    Run(catalogue::LoadAreasAndCategories);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsAreasAndCategories);
    Select(ListBox::区, ListBox::区1, area, "区");
}

namespace {

Listing NamesAndKeys(controls::HeldControls& c, ListBox names, ListBox keys) {
    Listing listing{{"name", "key"}, {}};
    for (int i = 0; i < c.ListBoxCount(names); ++i)
        listing.rows.push_back({Text_(c.ListBoxItemText(names, i)), Text_(c.ListBoxItemText(keys, i))});
    return listing;
}

}  // namespace

Listing Session::Games() {
    Run(catalogue::LoadGameList);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsGameList);
    return NamesAndKeys(controls_, ListBox::游戏名, ListBox::游戏名1);
}

Listing Session::Areas(const std::string& game) {
    SelectGame(game);
    Run(catalogue::LoadAreasAndCategories);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsAreasAndCategories);
    return NamesAndKeys(controls_, ListBox::区, ListBox::区1);
}

Listing Session::Categories(const std::string& game) {
    SelectGame(game);
    Run(catalogue::LoadAreasAndCategories);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsAreasAndCategories);
    return NamesAndKeys(controls_, ListBox::类别, ListBox::类别1);
}

Listing Session::Servers(const std::string& game, const std::string& area, const std::string& category) {
    SelectArea(game, area);
    if (!category.empty()) Select(ListBox::类别, ListBox::类别1, category, "类别");
    Run(catalogue::LoadServers);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsServers);
    return NamesAndKeys(controls_, ListBox::服, ListBox::服1);
}

namespace {

analysis::SnapshotPtr CheckedDeals(controls::HeldControls& c) {
    analysis::SnapshotPtr snapshot = c.lastDeals();
    if (!snapshot) throw Stop(Exit::Failed, "查询没有结果");
    if (snapshot->state != analysis::SnapshotState::Ok)
        throw Stop(Exit::Failed, "查询失败：" + DecodeGbk(snapshot->failure));
    return snapshot;
}

}  // namespace

analysis::SnapshotPtr Session::QueryDeals(const std::string& game, const std::string& area,
                                          const std::string& server, const std::string& category) {
    SelectArea(game, area);
    Select(ListBox::类别, ListBox::类别1, category, "类别");
    Run(catalogue::LoadServers);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsServers);
    if (server == kNoServer) {
        controls_.ListBoxSetCurrent(ListBox::服, controls::kNoItem);
        controls_.ListBoxSetCurrent(ListBox::服1, controls::kNoItem);
    } else {
        Select(ListBox::服, ListBox::服1, server, "服务器");
    }
    Run(deals::QueryLatestDeals);
    lastFailure_.reset();  // the snapshot says how the query went
    return CheckedDeals(controls_);
}

Listing Session::Deals(const std::string& game, const std::string& area, const std::string& server,
                       const std::string& category) {
    const analysis::SnapshotPtr snapshot = QueryDeals(game, area, server, category);
    Listing listing{
        {"title", "unit_price", "price_value", "price_unit", "price_form", "amount", "amount_value", "link"},
        {}};
    for (const analysis::DealRow& row : snapshot->rows) {
        const analysis::Price price = analysis::ParsePrice(row.unitPrice);
        const bool known = price.form != analysis::PriceForm::Unrecognised;
        listing.rows.push_back({Text_(row.title),
                                Text_(row.unitPrice),
                                known ? Number(price.value) : NoNumber(),
                                known ? Text_(Text(price.unit)) : Cell{},
                                {std::string(analysis::FormName(price.form)), std::nullopt, false},
                                Text_(row.amount),
                                Number(analysis::AmountValue(row.amount)),
                                Text_(row.link)});
    }
    return listing;
}

nlohmann::ordered_json Session::StatsJson(const std::string& game, const std::string& area,
                                          const std::string& server, const std::string& category,
                                          Listing& perForm) {
    const analysis::SnapshotPtr snapshot = QueryDeals(game, area, server, category);
    const analysis::DealStatistics stats = analysis::ComputeStatistics(snapshot->rows);
    perForm = {{"form", "unit"}, {}};
    for (const analysis::FormFigure& figure : analysis::kFormFigures)
        perForm.columns.emplace_back(figure.field);
    nlohmann::ordered_json forms = nlohmann::ordered_json::array();
    for (const analysis::FormStatistics& f : stats.forms) {
        std::vector<Cell> row{{std::string(analysis::FormName(f.form)), std::nullopt, false}, Text_(f.unit)};
        for (const analysis::FormFigure& figure : analysis::kFormFigures) {
            const double value = figure.read(f);
            row.push_back(figure.kind == analysis::FigureKind::Count ? Count(static_cast<size_t>(value))
                                                                     : Number(value));
        }
        perForm.rows.push_back(std::move(row));
    }
    forms = AsJson(perForm);
    auto name = [](const analysis::Named& n) { return DecodeGbk(n.name.empty() ? n.key : n.name); };
    return {
        {"selection",
         {{"game", name(snapshot->game)},
          {"area", name(snapshot->area)},
          {"server", snapshot->server.key == "-1" ? std::string() : name(snapshot->server)},
          {"category", name(snapshot->category)}}},
        {"fetched_at", IsoTime(snapshot->fetchedAt)},
        {"site_count", DecodeGbk(snapshot->siteCount)},
        {"deals", stats.deals},
        {"total", DecodeGbk(snapshot->total)},
        {"total_value", snapshot->total.empty() ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(scrape::ToNumber(snapshot->total))},
        {"unrecognised", stats.unrecognised},
        {"forms", forms}};
}

Listing Session::Hot() {
    Run(ranking::LoadHotGames);
    ThrowIfFailed();
    ThrowIfNotRecognised(ranking::HoldsHotGames);
    return NamesAndKeys(controls_, ListBox::热门游戏列表, ListBox::热门游戏列表1);
}

Listing Session::Rank(bool& complete, std::string& summary) {
    Run(ranking::LoadHotGames);
    ThrowIfFailed();
    ThrowIfNotRecognised(ranking::HoldsHotGames);
    if (progress_) {
        controls_.OnStatus([this](const Text& line) { progress_(DecodeGbk(line)); });
    }
    ranking::PrepareRanking(controls_);
    Run(ranking::RankHotGames);
    controls_.OnStatus({});
    lastFailure_.reset();  // each game's row says how its page went
    const analysis::RankingPtr ranking = controls_.lastRanking();
    Listing listing{{"name", "key", "total", "total_value", "status"}, {}};
    complete = true;
    for (const analysis::RankedGame& game : ranking->games) {
        complete = complete && game.fetched;
        listing.rows.push_back(
            {Text_(game.name),
             Text_(game.key),
             Text_(game.total),
             game.fetched ? Number(scrape::ToNumber(game.total)) : NoNumber(),
             {game.fetched ? "ok" : "failed: " + DecodeGbk(game.failure), std::nullopt, false}});
    }
    summary = DecodeGbk(ranking->summary);
    return listing;
}

Listing Session::Compare(const std::string& game, const std::string& area, const std::string& category,
                         bool& complete, std::string& summary) {
    SelectArea(game, area);
    Select(ListBox::类别, ListBox::类别1, category, "类别");
    Run(catalogue::LoadServers);
    ThrowIfFailed();
    ThrowIfNotRecognised(catalogue::HoldsServers);
    Run(deals::CompareServers);
    const analysis::ComparisonPtr comparison = controls_.lastComparison();
    const std::optional<analysis::FormKey> common = analysis::CommonForm(*comparison);
    Listing listing{{"server", "key", "site_count", "deals", "total_value", "form", "unit", "min", "median",
                     "max", "pooled", "status"},
                    {}};
    complete = !comparison->rows.empty();
    for (const analysis::ServerRow& row : comparison->rows) {
        const bool compared = row.state == analysis::ServerRow::State::Compared;
        complete = complete && compared;
        // Each row in its own terms where it has no deals in the comparison's common form.
        const analysis::FormStatistics* f = compared ? analysis::ShownForm(row, common) : nullptr;
        listing.rows.push_back(
            {Text_(row.server.name),
             Text_(row.server.key),
             Text_(row.siteCount),
             compared ? Count(row.deals) : NoNumber(),
             compared ? Number(row.turnover) : NoNumber(),
             {f ? std::string(analysis::FormName(f->form)) : std::string(), std::nullopt, false},
             f ? Text_(f->unit) : Cell{},
             f ? Number(f->min) : NoNumber(),
             f ? Number(f->median) : NoNumber(),
             f ? Number(f->max) : NoNumber(),
             f ? Number(f->pooled) : NoNumber(),
             {compared ? "ok" : "failed: " + DecodeGbk(row.failure), std::nullopt, false}});
    }
    summary = DecodeGbk(comparison->progress);
    return listing;
}

}  // namespace tavro::cli
