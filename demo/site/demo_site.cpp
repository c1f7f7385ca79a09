/*
 * Serves a deterministic demo listing site: every page is derived from hashes of the query, so
 * repeated requests give the same HTML apart from what the site minute changes. Respond routes a
 * request target to the home page of hot games, to a deal list page, or to plain pages for
 * searches, deals, errors and unknown paths, all encoded with Gbk. DealListPage builds the game,
 * area, server and category selects from AreasOf, ServersOf and Categories, then DealRows writes
 * the rows. Prices depend on PriceLevel and on Minute, which is either wall-clock minutes or a
 * fixed minute held in minute_. The first game's first area has set servers with large deal
 * counts, cheap and dear price levels, and a failing server, and one hot game fails on its second
 * page. GeneratedDealPage builds standalone pages in lean, heavy or hostile shapes.
 */
#include "demo/site/demo_site.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "scrape/gbk.h"

namespace tavro::demo {
namespace {

using scrape::Gbk;

constexpr std::array<const char*, 18> kFirst = {"星海", "龙城", "天穹", "青木", "赤焰", "幻月",
                                                "苍岚", "白鹿", "雷鸣", "云梦", "铁骑", "紫霄",
                                                "寒江", "金沙", "碧落", "风语", "夜航", "山海"};
constexpr std::array<const char*, 12> kSecond = {"远征", "传说", "之门", "纪元", "online", "奇谭",
                                                 "战记", "物语", "英雄", "神域", "Saga",   "大陆"};
constexpr std::array<const char*, 6> kAreaKinds = {"电信", "网通", "双线", "移动", "海外", "教育网"};
constexpr std::array<const char*, 6> kCategories = {"游戏币", "装备", "账号", "道具", "点卡", "代练"};
constexpr std::array<const char*, 8> kServerWords = {"紫禁之巅", "逍遥谷", "听雨轩", "落霞峰",
                                                     "望月台",   "凌云渡", "沧浪亭", "栖霞岭"};

// A small deterministic hash, so every page is the same on every run.
uint32_t Mix(uint32_t x) {
    // Alternating xor-shifts and multiplies spread every input bit over the output, so
    // neighbouring inputs such as seed and seed+1 give unrelated results.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t Hash(const std::string& text, uint32_t seed = 0) {
    // Folds each byte in with an xor and a multiply, starting from a value mixed with seed. The
    // same text with different seeds then gives independent numbers: seed 1 for areas, 2 for
    // servers, 3 for deal counts, 4 for row seeds, 5 for server levels and 6 for drift phases.
    uint32_t h = 2166136261U ^ seed;
    for (const unsigned char c : text)
        h = (h ^ c) * 16777619U;
    return Mix(h);
}

std::string HexKey(uint32_t seed) {
    // Four 8-digit hex values make 32 characters, which with the terminator fit in 40.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x%08x%08x%08x", Mix(seed), Mix(seed + 1), Mix(seed + 2),
                  Mix(seed + 3));
    return buffer;
}

// An absent name yields an empty string, which the page code treats like "-1" where it matters.
std::string Get(const std::map<std::string, std::string>& query, const std::string& name) {
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

struct Named {
    std::string key;
    std::string name;
};

std::vector<Named> AreasOf(const std::string& game) {
    std::vector<Named> areas;
    const uint32_t h = Hash(game, 1);
    // Between 4 and 8 areas, keyed "100" upward. The number in each name is i/2+1, so areas 0 and
    // 1 share 1区 and areas 2 and 3 share 2区, each prefixed by a kind that cycles from an offset
    // set by the hash.
    const int count = 4 + static_cast<int>(h % 5);
    for (int i = 0; i < count; ++i) {
        const std::string kind = kAreaKinds[(h + static_cast<uint32_t>(i)) % kAreaKinds.size()];
        areas.push_back({std::to_string(100 + i), kind + std::to_string(i / 2 + 1) + "区"});
    }
    return areas;
}

std::vector<Named> ServersOf(const std::string& game, const std::string& area) {
    std::vector<Named> servers;
    const uint32_t h = Hash(game + "/" + area, 2);
    // Between 5 and 10 servers, each keyed by the area key plus 10+i, so area "100" gives "10010",
    // "10011" and so on.
    const int count = 5 + static_cast<int>(h % 6);
    for (int i = 0; i < count; ++i) {
        servers.push_back({area + std::to_string(10 + i),
                           std::string(kServerWords[(h + static_cast<uint32_t>(i)) % kServerWords.size()]) +
                               std::to_string(i + 1) + "服"});
    }
    return servers;
}

std::vector<Named> Categories() {
    std::vector<Named> categories;
    for (size_t i = 0; i < kCategories.size(); ++i)
        categories.push_back({std::to_string(20000 + i), kCategories[i]});
    return categories;
}

void Options(std::string& page, const std::vector<Named>& options, const std::string& selected) {
    for (const auto& option : options) {
        // The option whose key equals selected gets the selected attribute; if no key matches,
        // none does.
        page += option.key == selected ? "<option selected=\"selected\" value=\"" : "<option value=\"";
        page += option.key + "\">" + option.name + "</option>\n";
    }
}

// What each item category trades in the demo: its titles, the unit a price is per, and a
// typical price. 游戏币 is priced the other way round, in units per yuan ("1元=52.00金").
struct Market {
    const char* category;  // its key
    std::array<const char*, 3> titles;
    const char* unit;
    double typical;
    bool unitsPerYuan;
};
constexpr std::array<Market, 6> kMarkets{{
    {"20000", {"游戏币", "金币", "金币 急售"}, "金", 52.0, true},
    {"20001", {"神兵·破晓", "霓裳羽衣", "灵石"}, "件", 45.0, false},
    {"20002", {"高级账号", "满级账号", "稀有账号"}, "个", 380.0, false},
    {"20003", {"经验丹", "宠物蛋", "坐骑·赤兔"}, "件", 12.0, false},
    {"20004", {"月卡", "点卡", "季卡"}, "点", 0.95, false},
    {"20005", {"代练 30级", "代练 60级", "代练 副本"}, "级", 80.0, false},
}};
// In a list of every category, about one deal in 250 has a price the tool cannot read.
constexpr uint32_t kUnreadableEvery = 250;
// About one deal in 100 is priced far off the market (a typo, a bundle): an outlier.
constexpr uint32_t kOutlierEvery = 100;
// New deals come in every minute: a list of 10000 turns over in about six and a half hours.
constexpr int kTurnoverMinutes = 400;
// The heavy page's script grows until it reaches this many bytes.
constexpr size_t kHeavyScriptBytes = 500 * 1000;
constexpr double kWaveMinutes = 37;  // about four hours a wave
constexpr double kWaveDepth = 18;    // its slope stays under half the usual rate

// A number near 1 from a hash: roughly normal, spread about ±15 %.
double Spread(uint32_t h) {
    // Three 10-bit fields sum to 0–3069. Scaled into [−1, 1] and by 0.3, then exponentiated, that
    // gives a factor between about 0.74 and 1.35, with sums of three fields clustering near 1.
    const double sum = static_cast<double>(h & 0x3FF) + static_cast<double>((h >> 10) & 0x3FF) +
                       static_cast<double>((h >> 20) & 0x3FF);
    return std::exp(0.3 * (sum / (3 * 1023.0) - 0.5) * 2);
}

std::string Fixed2(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// `category` narrows the rows to one market; "-1" or empty mixes them all. `level` moves
// every price of the selection (a dear server, a cheap one). With `newest` (the sequence
// number of the market's latest deal) each row is that deal or an older one, so a deal keeps
// its page and its texts from one minute to the next while new ones push the oldest out.
void DealRows(std::string& page, int count, uint32_t seed, const std::string& listingHost,
              const std::string& category, double level, int64_t newest = -1,
              PageShape shape = PageShape::Lean) {
    // Reserves about 330 bytes per row.
    page.reserve(page.size() + static_cast<size_t>(count) * 330);
    const Market* only = nullptr;
    for (const Market& m : kMarkets) {
        // An unknown category, "-1" or empty leaves only null, so each row then draws its market
        // from g.
        if (category == m.category) only = &m;
    }
    for (int i = 0; i < count; ++i) {
        // With newest, row i is deal newest−i. When newest rises by k, every deal moves k rows
        // down and keeps its hash, because the hash is seeded by the deal number and not by the
        // row.
        const int64_t deal = newest < 0 ? i : newest - i;
        const uint32_t h = Mix(seed + static_cast<uint32_t>(deal) * 2654435761U);
        const uint32_t g = Mix(h ^ 0x9e3779b9U);
        const Market& m = only != nullptr ? *only : kMarkets[g % kMarkets.size()];
        // A dear server gives fewer units per yuan, or asks more yuan per unit.
        double value = (m.unitsPerYuan ? m.typical / level : m.typical * level) * Spread(g >> 3);
        // When h % 100 is 7, the row is five times dearer or, for units per yuan, offers a fifth
        // of the units.
        if (h % kOutlierEvery == 7) value *= m.unitsPerYuan ? 0.2 : 5.0;
        const uint32_t quantity = 1 + (h >> 13) % 40;
        std::string price;
        double amount = 0;
        // Unreadable prices appear only in lists that mix every category.
        if (only == nullptr && h % kUnreadableEvery == 3) {
            price = "面议";
            // A 面议 row still shows an amount: typical × quantity, rounded to cents.
            amount = std::round(m.typical * quantity * 100) / 100;
        } else if (m.unitsPerYuan) {
            // Example: typical 52, level 1 and spread 1 give a value of 52; with yuan 10 the price
            // reads 10元=520.00金.
            const uint32_t yuan = (h >> 8) % 3 == 0 ? 10 : 1;  // "1元=52.00金" or "10元=520.00金"
            price = std::to_string(yuan) + "元=" + Fixed2(value * yuan) + m.unit;
            // Currency rows have an amount of 10 to 500 yuan, in steps of 10.
            amount = 10.0 * static_cast<double>(1 + (h >> 17) % 50);
        } else {
            price = Fixed2(value) + "元/" + m.unit;
            // The amount is the price rounded to cents times the quantity, for example 45.00 × 3 =
            // 135.00.
            amount = std::round(value * 100) / 100 * quantity;
        }
        // Without newest, the link is a 6-digit number from the hash. With newest, it is 4 digits
        // from the seed followed by the deal number, so a deal keeps its link from one minute to
        // the next.
        const std::string link = newest < 0 ? std::to_string(h % 900000 + 100000)
                                            : std::to_string(seed % 9000 + 1000) + std::to_string(deal);
        // Tracking parameters as listing pages carry them: the link grows, its marker does not.
        const std::string tracking = shape == PageShape::Lean
                                         ? std::string()
                                         : "?from=lastdeal&amp;pos=" + std::to_string(i) +
                                               "&amp;trace=" + std::to_string(Mix(h) * 2654435761ULL) +
                                               std::to_string(Mix(g));
        page += "<div class=\"listmain\"><ul><li class=\"title\"><a href=\"http://" + listingHost + "/deal/" +
                link + ".shtml" + tracking + "\" target=\"_blank\">";
        page +=
            std::string(m.titles[(h >> 7) % m.titles.size()]) + " x" + std::to_string(quantity) + "</a></li>";
        page += "<li><span class=\"orange\">" + price + "</span></li>";
        if (shape == PageShape::Heavy) {
            page +=
                "<li class=\"seller\">卖家信誉 ★★★★☆ 已认证</li><li class=\"way\">交易方式：邮寄交易</li>"
                "<li class=\"server\">" +
                std::string(m.titles[0]) +
                " 专区</li><li class=\"safe\">担保交易 "
                "七天无忧</li><li class=\"note\">买家已确认收货，交易完成</li>";
        } else if (shape == PageShape::Hostile) {
            // The markers' first bytes everywhere, none of them a marker.
            page +=
                "<li class=\"orangex\"><div>1</div></li><li><div class=\"listmainx\"></div></li>"
                "<li class=\"title2\"><span class=\"orange2\">" +
                std::string(m.unit) +
                "</span></li>"
                "<li><div></div></li> </div ><li class=\"yeshu2\">页</li><li>_blank</li>";
        }
        // The amount is followed by a date whose day, 1 to 10, comes from the hash.
        page += "<li class=\"orange\">" + Fixed2(amount) + "元</li>";
        page += "<li>2026-12-" + std::to_string(1 + (h >> 3) % 10) + "</li></ul> </div>";
    }
}

std::string DealListHead() {
    return "<div class=\"listhead\"><ul><li>商品</li><li>单价</li><li>金额</li><li>成交时间</li></ul></div>";
}

std::string Pager(int count) {
    return "<div class=\"pagebox beta\"><ul><li class=\"yeshu\">共 " + std::to_string(count) +
           " 单 1/1 页</li></ul></div>";
}

std::string SimplePage(const std::string& title, const std::string& text) {
    return Gbk("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>" +
               title + "</title></head><body><h1>" + title + "</h1><p>" + text + "</p></body></html>");
}

}  // namespace

double DemoSite::Drift(const std::string& selection, int64_t minute) {
    const double phase = static_cast<double>(Hash(selection, 6) % 97);
    // Gives a factor of 1 ± 0.04 along a sine of the minute, with a per-selection phase of 0–96
    // minutes and a period of about 7.9 minutes (2π/0.8).
    return 1.0 + 0.04 * std::sin((static_cast<double>(minute) + phase) * 0.8);
}

// Each server's prices sit a little above or below the game's, for as long as it exists.
double DemoSite::PriceLevel(const std::string& game, const std::string& area,
                            const std::string& server) const {
    double level = 1.0;
    if (!server.empty() && server != "-1") {
        // A server's own level lies between 0.85 and 1.149. An empty server or "-1" keeps 1.0 and
        // so shows the game's prices.
        level = 0.85 + static_cast<double>(Hash(game + "/" + area + "/" + server, 5) % 300) / 1000.0;
        const auto& first = games_.front().key;
        // Only in the first game's first area do the set cheap and dear servers override the
        // hashed level.
        if (game == first && area == AreasOf(first).front().key) {
            const auto servers = ServersOf(first, area);
            if (server == servers[kCheapServer].key) level = kCheapLevel;
            if (server == servers[kDearServer].key) level = kDearLevel;
        }
    }
    // The drift selection string includes the server, so each server's prices wave out of step
    // with the others.
    return level * Drift(game + "/" + area + "/" + server, Minute());
}

int64_t DemoSite::Minute() const {
    const int64_t fixed = minute_;
    // minute_ is read once, so the check and the returned value agree.
    if (fixed != kRealTime) return fixed;
    return std::chrono::duration_cast<std::chrono::minutes>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DemoSite::DemoSite(std::string listingHost, int gameCount) : listingHost_(std::move(listingHost)) {
    // At least kHotGameCount games are made, so the home page always has its hot games. Example
    // names: i=0 gives 星海远征, and i=1 gives 龙城物语, since (1×7+0) % 12 is 7.
    for (int i = 0; i < std::max(gameCount, kHotGameCount); ++i) {
        const std::string name = std::string(kFirst[static_cast<size_t>(i) % kFirst.size()]) +
                                 kSecond[static_cast<size_t>(i * 7 + i / kFirst.size()) % kSecond.size()];
        games_.push_back({name, HexKey(static_cast<uint32_t>(i) * 97 + 13)});
    }
}

int DemoSite::DealCount(const std::string& game, const std::string& area, const std::string& server,
                        const std::string& category) const {
    const auto& first = games_.front().key;
    const auto areas = AreasOf(first);
    // Every category, or the game's own currency: the two markets a trader looks at first.
    if (game == first && area == areas.front().key && server == ServersOf(first, area).front().key &&
        (category.empty() || category == "-1" || category == kMarkets.front().category)) {
        return kLargeDealCount;
    }
    return static_cast<int>(Hash(game + area + server + category, 3) % 300);
}

std::string DemoSite::DealListPage(const std::map<std::string, std::string>& query) const {
    const std::string game = Get(query, "gm");
    const std::string area = Get(query, "ga");
    const std::string server = Get(query, "gs");
    const std::string category = Get(query, "bt");
    std::vector<Named> gameOptions;
    for (const auto& g : games_)
        gameOptions.push_back({g.key, g.name});

    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>最新成交 - 交易查询</title></head><body><form>\n";
    page += "<select name=\"grlwbt$ddlGames\" id=\"grlwbt_ddlGames\"><option value=\"-1\">请选择</option>\n";
    Options(page, gameOptions, game);
    page +=
        "</select>\n<select name=\"grlwbt$ddlGameAreas\" id=\"grlwbt_ddlGameAreas\">"
        "<option selected=\"selected\" value=\"-1\">请选择</option>\n";
    Options(page, AreasOf(game), area);
    page +=
        "</select> <select name=\"grlwbt$ddlGameServers\" id=\"grlwbt_ddlGameServers\">"
        "<option selected=\"selected\" value=\"-1\">请选择</option>\n";
    // Server options are listed only once an area has been chosen.
    if (!area.empty() && area != "-1") Options(page, ServersOf(game, area), server);
    page +=
        "</select>\n<select name=\"grlwbt$ddlTypes\" id=\"grlwbt_ddlTypes\"><option "
        "value=\"-1\">不限</option>\n";
    Options(page, Categories(), category);
    page += "</select> <span id=\"grlwbt_divSelectedGameAreaName\"></span>\n";
    page += "<input name=\"grlwbt$txtGameId\" type=\"hidden\" value=\"" + game + "\" />\n</form>\n";

    // A missing or non-numeric pg gives 0 and is treated as page 1.
    const int pageNumber = std::atoi(Get(query, "pg").c_str());
    int count = 0;
    if (!game.empty()) {
        count = DealCount(game, area, server, category);
        // For example, 300 deals give 170 on the second page.
        if (pageNumber > 1) count = count / 2 + 20;  // the whole game's second page, for the ranking
    }
    std::string head = Gbk(page + DealListHead());
    std::string rows;
    // Trade comes in waves of a few hours: between half and one and a half times the usual
    // number of new deals a minute, never fewer deals in all than a minute before.
    const int64_t perMinute = std::max(1, count / kTurnoverMinutes);
    const int64_t minute = Minute();
    // The wave is at most perMinute×18 either way. newest = (minute+1)×perMinute − 1 + wave; for
    // example, perMinute 25 at minute 0 gives newest 24.
    const auto wave = static_cast<int64_t>(std::floor(static_cast<double>(perMinute) * kWaveDepth *
                                                      std::sin(static_cast<double>(minute) / kWaveMinutes)));
    // pg is part of the seed, so page 2 carries different rows from page 1.
    DealRows(rows, count, Hash(game + area + server + category + Get(query, "pg"), 4), listingHost_, category,
             PriceLevel(game, area, server), (minute + 1) * perMinute - 1 + wave);
    // Head, rows and footer are each encoded with Gbk and then joined.
    return head + Gbk(rows) + Gbk(Pager(count) + "</body></html>");
}

std::string DemoSite::HomePage() const {
    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>交易查询 首页</title></head><body><div class=\"hotgame\"><div class=\"title\">"
        "<span>热门游戏</span></div><ul>";
    for (int i = 0; i < kHotGameCount; ++i) {
        const auto& game = games_[static_cast<size_t>(i)];
        // The links go to /search/ pages, which Respond serves as a plain page.
        page += "<li><a href=\"http://" + listingHost_ + "/search/" + game.key + ".shtml\" onclick=\"hot('" +
                std::to_string(i) + "');\">" + game.name + "</a></li>";
    }
    page += "</ul></div><div class=\"hotothergamelist\"><ul><li>更多游戏</li></ul></div></body></html>";
    return Gbk(page);
}

std::map<std::string, std::string> DemoSite::ParseQuery(const std::string& target) {
    std::map<std::string, std::string> query;
    const size_t mark = target.find('?');
    if (mark == std::string::npos) return query;
    size_t at = mark + 1;
    // The <= bound also visits an empty pair after a trailing '&'. Pairs without '=' are dropped,
    // a repeated name keeps its last value, and values are not percent-decoded.
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) query[pair.substr(0, equals)] = pair.substr(equals + 1);
        at = end + 1;
    }
    return query;
}

std::string DemoSite::Respond(const std::string& target) const {
    // Without '?', find returns npos and the whole target is the path.
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/" || path.empty()) return LoopbackServer::Response(HomePage());
    if (path == "/list/viewlastestdeallist.aspx") {
        const auto query = ParseQuery(target);
        const std::string game = Get(query, "gm");
        // Only page 2 of the failing hot game errors, so its first page still lists.
        if (Get(query, "pg") == "2" && game == games_[kFailingHotGame].key) {
            return LoopbackServer::Response(SimplePage("服务器错误", "请稍后再试。"), 500);
        }
        const auto& first = games_.front().key;
        const auto firstArea = AreasOf(first).front().key;
        // This server answers 500 for every category and page.
        if (game == first && Get(query, "ga") == firstArea &&
            Get(query, "gs") == ServersOf(first, firstArea)[kFailingServer].key) {
            return LoopbackServer::Response(SimplePage("服务器错误", "该服务器的成交记录暂时无法查看。"),
                                            500);
        }
        return LoopbackServer::Response(DealListPage(query));
    }
    if (path.starts_with("/search/")) {
        return LoopbackServer::Response(SimplePage("在售物品", "演示站点：这里列出仍在出售的物品。"));
    }
    if (path.starts_with("/deal/")) {
        return LoopbackServer::Response(SimplePage("定单详情", "演示站点：定单 " + path.substr(6)));
    }
    // Any other path gets a 404 page that names the path.
    return LoopbackServer::Response(SimplePage("页面不存在", path), 404);
}

LoopbackServer::Handler DemoSite::Handler() const {
    // The handler holds this, so the DemoSite must outlive every call to it.
    return [this](const HttpRequestSeen& request, Connection& connection) {
        connection.Write(Respond(request.target));
    };
}

std::string GeneratedDealPage(int count, uint32_t seed, const std::string& listingHost, PageShape shape) {
    std::string head;
    if (shape == PageShape::Heavy) {
        // Half a megabyte of script with Chinese comments, as listing pages often carry.
        head = "<html><head><script type=\"text/javascript\">\n";
        // Numbered script lines are added until the head reaches kHeavyScriptBytes.
        for (int line = 0; head.size() < kHeavyScriptBytes; ++line) {
            head += "// 计算成交价格与手续费，第 " + std::to_string(line) + " 行\nvar p" +
                    std::to_string(line) + " = document.getElementById('price_" + std::to_string(line) +
                    "') || {value: 0};\n";
        }
        head += "</script></head><body>";
    }
    std::string rows;
    // These rows mix every market at level 1 and without newest, so rows are deals 0 to count−1.
    DealRows(rows, count, seed, listingHost, "-1", 1.0, -1, shape);
    return Gbk(head + DealListHead()) + Gbk(rows) + Gbk(Pager(count));
}

}  // namespace tavro::demo
