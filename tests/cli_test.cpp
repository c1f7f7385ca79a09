// tavro-cli end to end, as a user's script runs it: every command in every format against the
// demo site, names and keys, every exit status, and hosts that fail.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/figures.h"
#include "analysis/statistics.h"
#include "app/present/present.h"
#include "cli/output.h"
#include "controls/action_context.h"
#include "deals/deals.h"
#include "demo/site/demo_site.h"
#include "history/store.h"
#include "net/http_session.h"
#include "scrape/gbk.h"
#include "tests/command_output.h"
#include "tests/fakes/memory_controls.h"

namespace tavro::testing {
namespace {

using nlohmann::json;

// What one run of the command leaves behind: its exit status, or -1 when the shell did not exit
// normally, and everything it wrote to standard output and to standard error.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as raw bytes, so GBK text or invalid UTF-8 from the command is compared byte
// for byte; a file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Arguments are passed through the shell single-quoted; none of them holds a quote.
Result Cli(const std::vector<std::string>& args) {
    // Both output files are named by this process's id, so test processes running side by side
    // each use their own pair; the files are removed once read.
    const auto dir = std::filesystem::temp_directory_path();
    const auto out = dir / ("tavro-cli-out-" + std::to_string(getpid()));
    const auto err = dir / ("tavro-cli-err-" + std::to_string(getpid()));
    std::string command = TAVRO_CLI_PATH;
    for (const std::string& a : args)
        command += " '" + a + "'";
    // Standard input is /dev/null, so the command never waits on the test's input. Both outputs go
    // to files, so neither is a terminal, and the command picks its non-terminal behaviour, such
    // as the CSV default.
    command += " >" + out.string() + " 2>" + err.string() + " </dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status. WEXITSTATUS is read only when WIFEXITED says the shell
    // exited normally; anything else, such as a shell killed by a signal, becomes -1.
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// Splits text at each newline and drops one trailing carriage return per line, so CRLF output
// compares equal to the expected lines; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
    return lines;
}

// One demo site, built once and shared. The tests only read its games, keys and current minute;
// nothing is served from it.
const demo::DemoSite& Site() {
    static const demo::DemoSite site("x");
    return site;
}

// Games as CSV, areas as JSON by name and by key, categories as a table, and servers as CSV, all
// against the demo.
TEST(Cli, CatalogueInEveryFormat) {
    const Result csv = Cli({"--demo", "games"});  // not a terminal: CSV
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto lines = Lines(csv.out);
    // A header line plus one line per demo game.
    ASSERT_EQ(lines.size(), static_cast<size_t>(demo::DemoSite::kGameCount + 1));
    EXPECT_EQ(lines[0], "name,key");
    EXPECT_EQ(lines[1], Site().games()[0].name + "," + Site().games()[0].key);

    const Result js = Cli({"--demo", "--format", "json", "areas", Site().games()[0].name});
    ASSERT_EQ(js.status, 0) << js.err;
    const json areas = json::parse(js.out);
    ASSERT_TRUE(areas.is_array());
    EXPECT_EQ(areas[0]["name"], "移动1区");
    EXPECT_EQ(areas[0]["key"], "100");
    // The same game by its key.
    EXPECT_EQ(Cli({"--demo", "--format", "json", "areas", "key:" + Site().games()[0].key}).out, js.out);

    const Result table = Cli({"--demo", "--format", "table", "categories", Site().games()[0].name});
    ASSERT_EQ(table.status, 0);
    const auto rows = Lines(table.out);
    EXPECT_EQ(rows[0], "名称    键值");  // 游戏币 is six columns wide: the header pads to it
    EXPECT_EQ(rows[1], "游戏币  20000");

    const Result servers = Cli({"--demo", "servers", Site().games()[0].name, "移动1区", "游戏币"});
    ASSERT_EQ(servers.status, 0) << servers.err;
    // Index 0 holds the CSV header; the first server follows as name,key.
    EXPECT_EQ(Lines(servers.out)[1], "沧浪亭1服,10010");
}

// Runs deals and stats through the command, then runs the window's own deal query against a second
// demo site pinned to the same minute, and checks that the two agree.
TEST(Cli, DealsAndStatsEqualWhatTheWindowGets) {
    const std::string game = Site().games()[0].name;
    // The demo's prices move with the minute: both commands must run within one minute, the one
    // the site below then prices at. Runs that cross a minute's end are run again.
    Result js;
    Result stats;
    int64_t minute = 0;
    // The minute is read before both runs and after them. If it changed, both commands run again,
    // so js and stats always belong to the minute kept in minute.
    do {
        minute = Site().Minute();
        js = Cli({"--demo", "--format", "json", "deals", game, "移动1区", "沧浪亭1服", "游戏币"});
        stats = Cli({"--demo", "--format", "json", "stats", game, "移动1区", "沧浪亭1服", "游戏币"});
    } while (Site().Minute() != minute);
    ASSERT_EQ(js.status, 0) << js.err;
    const json deals = json::parse(js.out);
    ASSERT_EQ(deals.size(), static_cast<size_t>(demo::DemoSite::kLargeDealCount));

    // The window's deal query against the same site and selection, at the same minute: the same rows.
    net::InitializeHttp();
    demo::DemoSite site("127.0.0.1");
    // Pins this site's prices to the minute that the command runs saw.
    site.SetMinute(minute);
    demo::LoopbackServer server(site.Handler());
    fakes::MemoryControls c;
    // The command's selection given as keys: the first game, then 100, 10010 and 20000. These are
    // the keys the first test saw for 移动1区, 沧浪亭1服 and 游戏币.
    const std::pair<controls::ListBox, std::string> picks[] = {
        {controls::ListBox::游戏名1, site.games()[0].key},
        {controls::ListBox::区1, "100"},
        {controls::ListBox::服1, "10010"},
        {controls::ListBox::类别1, "20000"}};
    // Each box gets one entry, which is made current, as a user's pick would be.
    for (const auto& [box, key] : picks) {
        c.ListBoxAdd(box, key);
        c.ListBoxSetCurrent(box, 0);
    }
    scrape::ScrapeWorkspace ws;
    // The listing host and the home host are both the loopback server; the last two members are
    // left empty.
    controls::ActionContext context{
        c,  ws, {server.host(), server.host()}, [](const scrape::Text& url) { return net::FetchPage(url); },
        {}, {}};
    // Runs the window's deal query, which leaves its result in c's lastDeals.
    app::present::QueryLatestDeals(context);
    const auto& rows = c.lastDeals()->rows;
    ASSERT_EQ(rows.size(), deals.size());
    // Checks the first, second and last rows. The window's rows hold GBK bytes, so they are
    // decoded before being compared with the UTF-8 JSON.
    for (const size_t i : {size_t{0}, size_t{1}, rows.size() - 1}) {
        EXPECT_EQ(deals[i]["title"], scrape::DecodeGbk(rows[i].title));
        EXPECT_EQ(deals[i]["unit_price"], scrape::DecodeGbk(rows[i].unitPrice));
        EXPECT_EQ(deals[i]["amount"], scrape::DecodeGbk(rows[i].amount));
        EXPECT_EQ(deals[i]["price_form"], "units_per_yuan");
        EXPECT_EQ(deals[i]["price_unit"], "金");
        // price_value is the parsed unit price; the 1e-9 tolerance allows for the trip through
        // JSON text.
        EXPECT_NEAR(deals[i]["price_value"].get<double>(), analysis::ParsePrice(rows[i].unitPrice).value,
                    1e-9);
        // Links keep their bytes: only the host differs between the two demo sites.
        EXPECT_TRUE(
            deals[i]["link"].get<std::string>().ends_with(rows[i].link.substr(rows[i].link.find("/deal/"))));
    }

    ASSERT_EQ(stats.status, 0) << stats.err;
    const json s = json::parse(stats.out);
    // The expected figures are computed from the window's rows, so the command's stats must come
    // from the same deals by the same computation.
    const analysis::DealStatistics expected = analysis::ComputeStatistics(rows);
    EXPECT_EQ(s["deals"], expected.deals);
    // site_count stays the site's text, a string rather than a number.
    EXPECT_EQ(s["site_count"], "10000");
    EXPECT_EQ(s["selection"]["server"], "沧浪亭1服");
    EXPECT_EQ(s["total"], scrape::DecodeGbk(c.lastDeals()->total));
    // The market's deals have a single price form, so forms holds exactly one entry.
    ASSERT_EQ(s["forms"].size(), 1u);
    EXPECT_NEAR(s["forms"][0]["median"].get<double>(), expected.forms[0].median, 1e-9);
    EXPECT_EQ(s["forms"][0]["outliers"], expected.forms[0].outliers);

    // A dash in the server position means no server. The command still succeeds, and its CSV
    // starts with the deal header.
    const Result noServer = Cli({"--demo", "deals", game, "移动1区", "-", "装备"});
    EXPECT_EQ(noServer.status, 0) << noServer.err;
    EXPECT_EQ(Lines(noServer.out)[0],
              "title,unit_price,price_value,price_unit,price_form,amount,amount_value,link");
    // The same holds for stats: with no server, the first line is the figures header.
    EXPECT_EQ(Lines(Cli({"--demo", "stats", game, "移动1区", "-", "装备"}).out)[0],
              "form,unit,count,min,p25,median,p75,max,mean,pooled,outliers,median_without_outliers");
}

// rank and compare each meet a demo host that fails. Each prints the rows it has, marks the failed
// one, notes this on standard error and exits 1.
TEST(Cli, PartialRankingAndComparisonPrintWhatTheyGotAndExitOne) {
    const Result rank = Cli({"--demo", "--format", "csv", "rank"});
    EXPECT_EQ(rank.status, 1);
    const auto lines = Lines(rank.out);
    // A header plus one row per hot game, the failed game included.
    ASSERT_EQ(lines.size(), static_cast<size_t>(demo::DemoSite::kHotGameCount + 1));
    EXPECT_EQ(lines[0], "name,key,total,total_value,status");
    // Rows keep the hot games' order, so the failing game's row sits one past its index, behind
    // the header.
    EXPECT_TRUE(lines[demo::DemoSite::kFailingHotGame + 1].ends_with(",failed: HTTP 状态 500"));
    EXPECT_NE(rank.err.find("统计未完成：已统计 19 / 20 个游戏"), std::string::npos) << rank.err;

    const Result compare =
        Cli({"--demo", "--format", "json", "compare", Site().games()[0].name, "移动1区", "游戏币"});
    EXPECT_EQ(compare.status, 1);
    const json document = json::parse(compare.out);
    // A null truncated means the comparison was not cut short.
    EXPECT_TRUE(document["truncated"].is_null()) << "every server of the area";
    const json rows = document["rows"];
    ASSERT_GT(rows.size(), static_cast<size_t>(demo::DemoSite::kFailingServer));
    EXPECT_EQ(rows[demo::DemoSite::kFailingServer]["status"], "failed: HTTP 状态 500");
    EXPECT_EQ(rows[0]["status"], "ok");
    EXPECT_EQ(rows[0]["deals"], demo::DemoSite::kLargeDealCount);
    // Medians are in units per yuan, so the cheaper server shows the larger median.
    EXPECT_GT(
        rows[demo::DemoSite::kCheapServer]["median"].get<double>(),
        rows[demo::DemoSite::kDearServer]["median"].get<double>());  // more 金 per yuan where it is cheap
    EXPECT_NE(compare.err.find("比价未完成"), std::string::npos);
    EXPECT_EQ(compare.err.find("正在比价"), std::string::npos);  // no progress when stderr is no terminal

    // hot lists the same hot games, one row each, under a header.
    EXPECT_EQ(Lines(Cli({"--demo", "hot"}).out).size(),
              static_cast<size_t>(demo::DemoSite::kHotGameCount + 1));
}

// Each bad invocation must exit with its status, name the problem on standard error and leave
// standard output empty. Status 2 is for arguments; status 1 is for a valid request whose host
// cannot be reached.
TEST(Cli, BadInputGetsAMessageAndAStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // part of standard error
    };
    // --listing accepts only HOST:PORT, so a scheme, a path or a port above 65535 is refused.
    // Names must be valid UTF-8 and must have a GBK form, which an emoji lacks. An unknown name is
    // answered with the closest names.
    const Case cases[] = {
        {{}, 2, "A subcommand is required"},
        {{"--demo", "--bogus", "games"}, 2, "--bogus"},
        {{"--demo", "areas"}, 2, "GAME is required"},
        {{"--demo", "--format", "xml", "games"}, 2, "--format"},
        {{"--listing", "http://example.com", "games"}, 2, "HOST:PORT"},
        {{"--listing", "example.com/list", "games"}, 2, "HOST:PORT"},
        {{"--listing", "example.com:99999", "games"}, 2, "HOST:PORT"},
        {{"--demo", "areas", "星海"}, 2, "没有名为“星海”的游戏，相近的有：星海远征"},
        {{"--demo", "areas", "\xFF\xFE"}, 2, "UTF-8"},
        {{"--demo", "areas", "游戏😀"}, 2, "GBK"},
        {{"--demo", "servers", "星海远征", "火星区"}, 2, "没有名为“火星区”的区"},
        {{"--listing", "127.0.0.1:1", "games"}, 1, "无法连接"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        // where rebuilds the argument list for the failure messages.
        std::string where;
        for (const auto& a : c.args)
            where += a + " ";
        EXPECT_EQ(r.status, c.status) << where << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << where << r.err;
        EXPECT_TRUE(r.out.empty()) << where;
    }
    // --help succeeds, prints to standard output and names every subcommand.
    const Result help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command :
         {"games", "areas", "categories", "servers", "deals", "stats", "hot", "rank", "compare"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

// The demo site with its answers rewritten: what a hostile or broken site serves.
class HostileSite {
  public:
    using Rewrite = std::function<std::string(const std::string& target, const std::string& response)>;
    // The site stands before its server answers anything: the pages' links name a host of
    // their own, which nothing here follows.
    explicit HostileSite(Rewrite rewrite)
        : rewrite_(std::move(rewrite)), server_([this](const demo::HttpRequestSeen& r, demo::Connection& c) {
              // Each request is answered by the demo site first, and that answer then passes
              // through the rewrite together with its target, so a test can change only the pages
              // it cares about.
              c.Write(rewrite_(r.target, site_.Respond(r.target)));
          }) {}
    // Puts the listing host and the home host, both this server, and a timeout of 10 in front of
    // the given arguments, so each test supplies only its command.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--listing", server_.host(), "--home", server_.host(), "--timeout", "10"});
        return args;
    }
    std::string host() const { return server_.host(); }

  private:
    // Declared before server_. Members are built in declaration order, so rewrite_ and site_ exist
    // before the server can call the handler that uses them.
    Rewrite rewrite_;
    const demo::DemoSite site_{"127.0.0.1"};
    // The last member, so it is destroyed first and its handler stops before rewrite_ and site_ go
    // away.
    demo::LoopbackServer server_;
};

// Tells a deal-list request from others by the server key 10010 in its target; each rewrite aimed
// at deal lists relies on this.
bool IsDealList(const std::string& target) {
    return target.find("gs=10010") != std::string::npos;
}

// The body is everything after the blank line that ends the HTTP headers.
std::string Body(const std::string& response) {
    return response.substr(response.find("\r\n\r\n") + 4);
}

// Titles that a spreadsheet would run and a terminal would obey: CSV neutralises them, a
// table and standard error show no control character, JSON keeps them exactly.
TEST(Cli, SiteTextIsMadeSafeForSpreadsheetsAndTerminals) {
    // A formula a spreadsheet would evaluate, followed by escape sequences and a bell byte.
    const std::string evil = "=HYPERLINK(\"http://x\")\x1b]0;owned\x07\x1b[2J";
    // Only deal-list pages change; every other page is served as the demo wrote it.
    HostileSite hostile([&](const std::string& target, const std::string& response) {
        if (!IsDealList(target)) return response;
        // Built in one pass: a sanitizer build has no time for a copy of the page per title.
        const std::string body = Body(response);
        // The text right after this marker is a deal title, so evil is placed at the start of each
        // title.
        const std::string marker = "_blank\">";
        std::string evilBody;
        size_t from = 0;
        // Copies each stretch of the body up to and including a marker, then evil, and moves from
        // past the marker. The rest of the page keeps its bytes.
        for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1)) {
            evilBody.append(body, from, at + marker.size() - from).append(evil);
            from = at + marker.size();
        }
        // The tail after the last marker.
        evilBody.append(body, from);
        // Response builds a whole HTTP answer around the rewritten body.
        return demo::LoopbackServer::Response(evilBody);
    });
    // A market of a hundred or so deals: enough rows, and quick under a sanitizer.
    const std::vector<std::string> deals = {"deals", "星海远征", "移动1区", "沧浪亭1服", "装备"};
    // Builds format options plus the deal command, with the hostile host options in front of both.
    auto with = [&](std::vector<std::string> front) {
        front.insert(front.end(), deals.begin(), deals.end());
        return hostile.Args(front);
    };
    const Result csv = Cli(with({"--format", "csv"}));
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto lines = Lines(csv.out);
    // In CSV the title is quoted and its quotes are doubled. A quote mark goes before the leading
    // equals sign so a spreadsheet takes the cell as text, and the escape and bell bytes are
    // replaced.
    EXPECT_TRUE(lines.at(1).starts_with("\"'=HYPERLINK(\"\"http://x\"\")\xEF\xBF\xBD]0;owned\xEF\xBF\xBD"))
        << lines[1];
    EXPECT_EQ(csv.out.find('\x1b'), std::string::npos);
    // The deal's price still parses from the rewritten page, so per_unit sits in its column.
    EXPECT_NE(lines.at(1).find(",per_unit,"), std::string::npos) << lines[1];

    const Result table = Cli(with({"--format", "table"}));
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(table.out.find('\x07'), std::string::npos);
    // The table keeps the printable text of the title and drops only the control bytes.
    EXPECT_NE(table.out.find("=HYPERLINK"), std::string::npos);

    const Result js = Cli(with({"--format", "json"}));
    // Once parsed, the JSON title starts with exactly the evil text, escapes and bell included.
    EXPECT_EQ(json::parse(js.out)[0]["title"].get<std::string>().substr(0, evil.size()), evil);

    // A name that matches nothing comes back in the message: no escape reaches the terminal.
    const Result typed = Cli(hostile.Args({"areas", "\x1b[2J星海"}));
    EXPECT_EQ(typed.status, 2);
    EXPECT_EQ(typed.err.find('\x1b'), std::string::npos) << typed.err;
}

// Pages that hold no whole list are failures with a reason and status 1, never a header alone.
TEST(Cli, PagesThatWereNotRecognisedFail) {
    // Each case rewrites one kind of page into something that holds no whole list. Every case must
    // exit 1, print nothing, and name a reason.
    const std::string game = "星海远征";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        HostileSite::Rewrite rewrite;
    };
    const Case cases[] = {
        {"a deal list cut off before its end",
         {"deals", game, "移动1区", "沧浪亭1服", "游戏币"},
         [](const std::string& t, const std::string& r) {
             // Cutting the body at pagebox drops the end of the list.
             return IsDealList(t) ? demo::LoopbackServer::Response(Body(r).substr(0, Body(r).find("pagebox")))
                                  : r;
         }},
        {"no content",
         {"stats", game, "移动1区", "沧浪亭1服", "游戏币"},
         [](const std::string& t, const std::string& r) {
             // A 204 answer with no body at all.
             return IsDealList(t) ? std::string("HTTP/1.1 204 No Content\r\n\r\n") : r;
         }},
        {"a gzip body",
         {"deals", game, "移动1区", "沧浪亭1服", "游戏币"},
         [](const std::string& t, const std::string& r) {
             // An eight-byte body sent with a gzip Content-Encoding header.
             return IsDealList(t)
                        ? demo::LoopbackServer::Response(std::string("\x1f\x8b\x08\0\0\0\0\0", 8), 200,
                                                         "text/html", "Content-Encoding: gzip\r\n")
                        : r;
         }},
        {"a count of a million digits",
         {"deals", game, "移动1区", "沧浪亭1服", "游戏币"},
         [](const std::string& t, const std::string& r) {
             if (!IsDealList(t)) return r;
             std::string body = Body(r);
             // Inserts a million nines right after the GBK text that leads the deal count, so the
             // count has a million digits.
             const size_t at = body.find(scrape::Gbk("共 ")) + scrape::Gbk("共 ").size();
             body.insert(at, std::string(1000000, '9'));
             return demo::LoopbackServer::Response(body);
         }},
        {"a game list page without its list",
         {"games"},
         [](const std::string&, const std::string&) { return demo::LoopbackServer::Response("<html/>"); }},
        {"a home page without hot games",
         {"rank"},
         [](const std::string& t, const std::string& r) {
             // Only the home page, target /, loses its content.
             return t == "/" ? demo::LoopbackServer::Response("<html/>") : r;
         }},
        {"an answer from elsewhere",
         {"games"},
         [](const std::string&, const std::string&) {
             // A 302 pointing at another host. The command must not follow it, and must say the
             // answer redirected off the site.
             return demo::LoopbackServer::Response("", 302, "text/html", "Location: http://127.0.0.2:9/\r\n");
         }},
    };
    for (const Case& c : cases) {
        // A new server for each case, so each rewrite starts from a fresh demo site.
        HostileSite hostile(c.rewrite);
        const Result r = Cli(hostile.Args(c.args));
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out.substr(0, 200);
        // Either reason counts: an unrecognised page or a redirect off the site.
        const bool named = r.err.find("页面格式无法识别") != std::string::npos ||
                           r.err.find("重定向到站外地址") != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": " << r.err;
    }
}

// A hot game's page counts only when it holds a whole deal list; an answer that asks to slow
// down is no total either; a ranking cut at its cap says so.
TEST(Cli, RankCountsOnlyWholeListsAndSaysWhereItStopped) {
    // The test expects the ranking to be cut at 100 rows, so 150 hot games run past that cap.
    constexpr int kHot = 150;
    // Reads the number after gm=K in a request's target, or gives -1 when the target has none.
    auto gameOf = [](const std::string& target) {
        const size_t at = target.find("gm=K");
        return at == std::string::npos ? -1 : std::stoi(target.substr(at + 4));
    };
    // The listing host the hot games' links must name, known once the site listens.
    std::promise<std::string> listening;
    // The handler builds a home page that names the server's own host, which is known only once
    // the server exists. The shared future lets each call of the handler wait for that host, which
    // is set right after construction.
    const std::shared_future<std::string> host = listening.get_future().share();
    HostileSite hostile([&](const std::string& target, const std::string& response) {
        if (target == "/") {
            // The home page holds only the hot list. Entry G<i> links to K<i> on this server, and
            // the requests for that game are told apart by gm=K<i> in their targets.
            std::string page = "<div class=\"hotgame\"><div class=\"title\"><span>" +
                               scrape::Gbk("热门游戏") + "</span></div><ul>";
            for (int i = 0; i < kHot; ++i)
                page += "<li><a href=\"http://" + host.get() + "/search/K" + std::to_string(i) +
                        ".shtml\" onclick=\"hot('" + std::to_string(i) + "');\">G" + std::to_string(i) +
                        "</a></li>";
            return demo::LoopbackServer::Response(page + "</ul></div><div class=\"hotothergamelist\"></div>");
        }
        // Every other page is the demo's own answer, changed for four games.
        const std::string page = Body(response);
        switch (gameOf(target)) {
            case 0:  // cut off before the list's end
                return demo::LoopbackServer::Response(page.substr(0, page.find("pagebox")));
            case 1:
                return std::string("HTTP/1.1 204 No Content\r\n\r\n");
            case 2:  // a zero byte ends the text before the list does
                // A zero byte in the middle of the body.
                return demo::LoopbackServer::Response(page.substr(0, page.size() / 2) + '\0' +
                                                      page.substr(page.size() / 2));
            case 99:  // the site asks to slow down, twice, with a page full of deals
                // Status 429 with Retry-After 1, on a page that still holds deals.
                return demo::LoopbackServer::Response(page, 429, "text/html", "Retry-After: 1\r\n");
            default:
                return response;
        }
    });
    // Now that the host is known, the handler can build the home page; no request arrives before
    // this line.
    listening.set_value(hostile.host());
    const Result r = Cli(hostile.Args({"--format", "json", "rank"}));
    EXPECT_EQ(r.status, 1) << r.err;
    const json document = json::parse(r.out);
    const json& rows = document["rows"];
    // Only the first 100 of the 150 games are ranked, and truncated in the JSON reports both
    // counts.
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(document["truncated"], json({{"shown", 100}, {"of", kHot}}));
    EXPECT_NE(r.err.find("只列出前 100 个游戏，共 150 个"), std::string::npos) << r.err;
    // The cut-off page, the empty answer and the zero-byte page all fail as unrecognised and give
    // no total.
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(rows[i]["status"], "failed: 页面格式无法识别") << i << rows[i];
        EXPECT_TRUE(rows[i]["total_value"].is_null()) << i;
    }
    // Game 3 is served untouched and is counted.
    EXPECT_EQ(rows[3]["status"], "ok");
    // Game 99 was rate-limited. Its page held deals, but a limit answer gives no total.
    EXPECT_EQ(rows[99]["status"], "failed: 站点限流");
    EXPECT_EQ(rows[99]["total"], "") << "an error page's deals are no game's total";
    EXPECT_TRUE(rows[99]["total_value"].is_null());
}

// collect against a site that limits or hangs: one gate for the whole run, a bound for the
// whole run, and a market known by its keys recorded as a gap when the site is down.
TEST(Cli, CollectIsBoundedAndHeedsASiteThatAsksToSlowDown) {
    // A directory and database private to this process.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tavro-cli-collect-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "m.sqlite").string();
    constexpr int kMarkets = 40;
    {
        // Watches 40 markets known only by the keys G, A, S<i> and C, each with a one-minute
        // interval. The block closes the store before the command opens the file.
        auto store = history::Store::Open(db);
        for (int i = 0; i < kMarkets; ++i)
            store->Watch({{{}, "G"}, {{}, "A"}, {{}, "S" + std::to_string(i)}, {{}, "C"}},
                         std::chrono::minutes(1));
    }
    // Counts rows in refreshes through a read-only connection of its own, so each check sees what
    // the command committed.
    auto refreshes = [&] {
        SQLite::Database file(db, SQLite::OPEN_READONLY);
        return file.execAndGet("SELECT COUNT(*) FROM refreshes").getInt();
    };

    // Atomic because the handler runs on the server's thread while the test reads the count.
    std::atomic<int> asked{0};
    // Every request, whatever it asks for, gets 429 with Retry-After 2 and the demo page as its
    // body.
    HostileSite limiting([&](const std::string&, const std::string& response) {
        ++asked;
        return demo::LoopbackServer::Response(Body(response), 429, "text/html", "Retry-After: 2\r\n");
    });
    const auto started = std::chrono::steady_clock::now();
    const Result limited = Cli(limiting.Args({"--db", db, "--format", "json", "collect"}));
    // With 40 markets, the run still ends well inside 30 seconds, so it pauses once for the whole
    // run rather than once per market.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "one bounded pause";
    EXPECT_EQ(limited.status, 1);
    // At most three requests for 40 markets: the site is asked again only once, after the pause.
    EXPECT_LE(asked.load(), 3) << "asked again only once, after the pause";
    const json rows = json::parse(limited.out);
    // Still one row per watched market.
    ASSERT_EQ(rows.size(), static_cast<size_t>(kMarkets));
    EXPECT_EQ(rows[kMarkets - 1]["state"], "failed: 站点限流");
    // Each of the 40 markets records a refresh row, a gap for the failed collection.
    EXPECT_EQ(refreshes(), kMarkets) << "each market a gap";
    EXPECT_NE(limited.err.find("站点要求放慢"), std::string::npos) << limited.err;

    // Holds each connection open without answering until the client closes it.
    demo::LoopbackServer hanging([](const demo::HttpRequestSeen&, demo::Connection& c) {
        while (!c.WaitForPeerClose(20)) {
        }
    });
    // A request timeout of 60 is far longer than --max-time 1, so the bound on the whole run is
    // what stops the run.
    const Result bounded = Cli({"--listing", hanging.host(), "--home", hanging.host(), "--timeout", "60",
                                "--db", db, "--format", "table", "collect", "--max-time", "1"});
    EXPECT_EQ(bounded.status, 1);
    EXPECT_NE(bounded.err.find("超过总时限（1 秒）：40 个市场未刷新"), std::string::npos) << bounded.err;
    EXPECT_NE(bounded.out.find("未刷新：超过总时限"), std::string::npos) << bounded.out;
    // Still 40 rows: markets cut off by the time limit record no gap.
    EXPECT_EQ(refreshes(), kMarkets) << "markets not reached are not failures of the site";

    // Keys that match watched market S7, against a host that cannot be connected to; the
    // collection fails and records one more gap.
    const Result down = Cli({"--listing", "127.0.0.1:1", "--home", "127.0.0.1:1", "--db", db, "--format",
                             "csv", "collect", "key:G", "key:A", "key:S7", "key:C"});
    EXPECT_EQ(down.status, 1) << down.err;
    EXPECT_NE(down.out.find("failed: 无法连接"), std::string::npos) << down.out << down.err;
    EXPECT_EQ(refreshes(), kMarkets + 1) << "the gap is recorded";
    std::filesystem::remove_all(dir);
}

// The demo's markets never reach the user's own history: it keeps a file of its own, and says so.
TEST(Cli, TheDemoKeepsItsOwnHistoryFile) {
    // XDG_DATA_HOME points at a temporary directory for this one run only. The old value is
    // restored afterwards, or the variable is removed, so later tests see the environment
    // unchanged.
    const auto data = std::filesystem::temp_directory_path() / ("tavro-cli-xdg-" + std::to_string(getpid()));
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string kept = before ? before : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const Result added = Cli({"--demo", "watchlist", "add", "星海远征", "移动1区", "-", "装备"});
    if (before) {
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(added.status, 0) << added.err;
    // The demo writes tavro/demo.sqlite under the data directory and never writes market.sqlite.
    EXPECT_TRUE(std::filesystem::exists(data / "tavro" / "demo.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(data / "tavro" / "market.sqlite"));
    EXPECT_NE(added.err.find("演示站点使用单独的历史文件：" + (data / "tavro" / "demo.sqlite").string()),
              std::string::npos)
        << added.err;
    std::filesystem::remove_all(data);
}

// What was typed goes back to the terminal without its control bytes; CSV for a spreadsheet
// may start with the byte-order mark.
TEST(Cli, UsageErrorsAreSafeAndCsvCanCarryAByteOrderMark) {
    // Each case carries an escape sequence in typed text: a stray argument, a format value and an
    // --every value. Each must exit 2 with the program's prefix and no escape byte.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--demo", "games", "\x1b[2J"},
          {"--demo", "--format", "js\x1b[31m", "games"},
          {"--demo", "watchlist", "add", "a", "b", "c", "d", "--every", "7\x1b[2J"}}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("tavro-cli: "), std::string::npos) << r.err;
    }
    const Result every = Cli({"--demo", "watchlist", "add", "a", "b", "c", "d", "--every", "7"});
    // A plain 7 is refused too, and the message lists the allowed intervals.
    EXPECT_NE(every.err.find("应为 1、5、15 或 60（分钟）"), std::string::npos) << every.err;
    const Result bom = Cli({"--demo", "--format", "csv", "--bom", "games"});
    // With --bom the UTF-8 byte-order mark comes before the header; without it the output starts
    // directly with the header.
    EXPECT_TRUE(bom.out.starts_with("\xEF\xBB\xBFname,key")) << bom.out.substr(0, 20);
    EXPECT_TRUE(Cli({"--demo", "--format", "csv", "games"}).out.starts_with("name,key"));
}

// The failing server's row has null for every figure it could not read, while other rows still
// give medians.
TEST(Cli, NumbersNotReadAreNullInJson) {
    const Result compare =
        Cli({"--demo", "--format", "json", "compare", Site().games()[0].name, "移动1区", "游戏币"});
    const json rows = json::parse(compare.out)["rows"];
    const json& failed = rows.at(demo::DemoSite::kFailingServer);
    for (const char* field : {"deals", "total_value", "min", "median", "max", "pooled"})
        EXPECT_TRUE(failed[field].is_null()) << field << ": " << failed[field];
    double sum = 0;
    for (const json& row : rows)
        sum += row["median"].is_null() ? 0 : row["median"].get<double>();
    EXPECT_GT(sum, 0);
}

TEST(Cli, OutputThatCannotBeWrittenIsAFailure) {
    // The shell runs the command directly, without Cli, so standard output can go to /dev/full,
    // where every write fails for lack of space.
    const std::string command = std::string(TAVRO_CLI_PATH) + " --demo games";
    EXPECT_EQ(WEXITSTATUS(std::system((command + " >/dev/full 2>/dev/null").c_str())), 1);
    const std::string err = std::filesystem::temp_directory_path() / ("full-" + std::to_string(getpid()));
    // Run again with standard error kept in a file, to read the full-disk message.
    std::system((command + " >/dev/full 2>" + err).c_str());
    EXPECT_NE(Slurp(err).find("写入标准输出失败：磁盘已满"), std::string::npos) << Slurp(err);
    std::filesystem::remove(err);
    // A reader that goes away ends it quietly, as a closed pipe ends any command, whether
    // SIGPIPE reaches it or was ignored by whoever started it.
    const std::string deals = std::string(TAVRO_CLI_PATH) + " --demo deals 星海远征 移动1区 沧浪亭1服 游戏币";
    // Pipes the deals output into head -c1, which exits after one byte. This runs once with
    // SIGPIPE at its default and once with the signal ignored by bash, which the command inherits.
    for (const std::string ignore : {"", "trap '' PIPE; "}) {
        const int piped = std::system(
            ("bash -c \"" + ignore + "set -o pipefail; " + deals + " 2>" + err + " | head -c1 >/dev/null\"")
                .c_str());
        // With pipefail the pipeline reports the command's status. 128 + SIGPIPE is what a command
        // killed by SIGPIPE reports, and the command must report it even when the signal is
        // ignored.
        EXPECT_EQ(WEXITSTATUS(piped), 128 + SIGPIPE) << ignore;
        // Nothing reaches standard error in either case.
        EXPECT_EQ(Slurp(err), "") << ignore;
        std::filesystem::remove(err);
    }
}

// On a terminal the progress line carries site names: a name with escapes and a count of
// 400 digits neither reaches the terminal raw nor stops the command.
TEST(Cli, ProgressOnATerminalIsSafeWhateverTheNames) {
    // Escape bytes and a bell, then a count-like tail whose number has 400 digits.
    const std::string evil = "\x1b]0;owned\x07 1 / " + std::string(400, '9');
    HostileSite hostile([&](const std::string&, const std::string& response) {
        std::string body = Body(response);
        // Replaces each GBK occurrence of 沧浪亭2服 in every page with evil. The search resumes past
        // the inserted text, so the replacement itself is never searched again.
        const std::string name = scrape::Gbk("沧浪亭2服");
        for (size_t at = body.find(name); at != std::string::npos; at = body.find(name, at + evil.size()))
            body.replace(at, name.size(), evil);
        return demo::LoopbackServer::Response(body);
    });
    // script runs the command under a pseudo-terminal, so standard error is a terminal and
    // progress is drawn. -q silences script, -e passes on the exit status, -c gives the command,
    // and /dev/null takes the typescript.
    std::string command = "script -qec \"";
    for (const std::string& a : hostile.Args({"--format", "csv", "compare", "星海远征", "移动1区", "游戏币"}))
        command += "'" + a + "' ";
    // The command path goes in front of the first quoted argument, inside the double quotes.
    command.insert(command.find('\''), std::string(TAVRO_CLI_PATH) + " ");
    command += "\" /dev/null";
    const std::string out = testing::OutputOf(command);
    EXPECT_NE(out.find("正在比价"), std::string::npos) << out.substr(0, 300);  // a terminal: progress shown
    EXPECT_EQ(out.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    // No stod anywhere: the 400-digit count did not surface as a conversion error.
    EXPECT_EQ(out.find("stod"), std::string::npos);
    // The CSV still arrives, so the command ran to its end.
    EXPECT_NE(out.find("server,key,site_count"), std::string::npos) << out.substr(0, 300);
}

// tavro-cli stats and the analysis panel show the figures of one table, in its order.
TEST(Cli, StatsColumnsAreTheTableOfFigures) {
    // The CSV header is form and unit, then each field of kFormFigures in table order.
    const Result csv = Cli({"--demo", "stats", "星海远征", "移动1区", "沧浪亭1服", "装备"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::string header = "form,unit";
    for (const analysis::FormFigure& figure : analysis::kFormFigures)
        header += "," + std::string(figure.field);
    EXPECT_EQ(Lines(csv.out).at(0), header);
    const json js = json::parse(
        Cli({"--demo", "--format", "json", "stats", "星海远征", "移动1区", "沧浪亭1服", "装备"}).out);
    // The JSON form object holds a key for every figure as well.
    for (const analysis::FormFigure& figure : analysis::kFormFigures)
        EXPECT_TRUE(js["forms"][0].contains(figure.field)) << figure.field;
}

TEST(CliOutput, ProgressLinesAndTableFigures) {
    // Each pair is a progress message and what a terminal shows. When the text reads as count /
    // total, a 24-cell bar is filled in proportion: 3 / 12 fills 6 cells and 2 / 2 fills all 24. A
    // 400-digit count or no count gives no bar, and control bytes are replaced.
    const struct {
        std::string line, shown;
    } kProgress[] = {
        {"正在比价 3 / 12：服", "[######------------------] 正在比价 3 / 12：服"},
        {"正在比价 1 / " + std::string(400, '9') + "：x", "正在比价 1 / " + std::string(400, '9') + "：x"},
        {std::string(400, '9') + " / 2", std::string(400, '9') + " / 2"},
        {"正在统计第 2 / 2 个游戏：\x1b]0;t\x07",
         "[########################] 正在统计第 2 / 2 个游戏：\xEF\xBF\xBD]0;t\xEF\xBF\xBD"},
        {"no counts", "no counts"},
        {"ends / ", "ends / "},
    };
    for (const auto& c : kProgress)
        EXPECT_EQ(cli::ProgressLine(c.line), c.shown) << c.line.substr(0, 40);

    // A table for people: Chinese headers and codes, thousands grouped, one precision a column.
    const cli::Listing listing{{"server", "deals", "median", "min", "status"},
                               {{cli::TextCell(scrape::Gbk("一服")), cli::Count(10000),
                                 cli::Number(2558610.5), cli::Number(0.012345678), cli::State(true, "")},
                                {cli::TextCell(scrape::Gbk("二服")), cli::Count(7), cli::Number(52),
                                 cli::Number(0.5), cli::State(false, "HTTP 状态 500")}}};
    // A header row plus one row per entry.
    const auto rows = Lines(cli::AsTable(listing));
    ASSERT_EQ(rows.size(), 3u);
    // Keys become Chinese headers and counts are grouped by thousands, so 10000 shows as 10,000.
    // The median column shows two decimals, 52 as 52.00. The min column shows 0.012345678 as
    // 0.01235 and 0.5 as 0.5.
    EXPECT_EQ(rows[0], "服务器  成交笔数  中位单价      最低单价  状态");
    EXPECT_EQ(rows[1], "一服      10,000  2,558,610.50   0.01235  完成");
    // State(true) shows 完成; State(false, reason) shows 失败 followed by the reason.
    EXPECT_EQ(rows[2], "二服           7         52.00       0.5  失败：HTTP 状态 500");
    // Scripts keep the keys and codes.
    EXPECT_EQ(Lines(cli::AsCsv(listing))[2], "二服,7,52,0.5,failed: HTTP 状态 500");
}

TEST(Cli, UsageInChineseTimeoutsThatAreNumbersAndNamesWithASlip) {
    // --timeout must be a finite number: nan, inf and -inf are usage errors with nothing printed.
    for (const char* timeout : {"nan", "inf", "-inf"}) {
        const Result r = Cli({"--demo", "--timeout", timeout, "games"});
        EXPECT_EQ(r.status, 2) << timeout;
        EXPECT_TRUE(r.out.empty()) << timeout;
    }
    const Result missing = Cli({"--demo", "areas"});
    // The missing-argument message and the help text are in Chinese.
    EXPECT_NE(missing.err.find("缺少必需的参数或子命令"), std::string::npos) << missing.err;
    EXPECT_NE(Cli({"--help"}).out.find("用法"), std::string::npos);
    // A one-character slip in a game name exits 2 and suggests the nearest name.
    const Result slip = Cli({"--demo", "areas", "星海远证"});
    EXPECT_EQ(slip.status, 2);
    EXPECT_NE(slip.err.find("相近的有：星海远征"), std::string::npos) << slip.err;
}

TEST(Cli, ASilentHostTimesOut) {
    demo::LoopbackServer silent([](const demo::HttpRequestSeen&, demo::Connection& c) {
        while (!c.WaitForPeerClose(20)) {
        }
    });
    // The connection succeeds but no answer comes, so with a timeout of 0.3 the command exits 1
    // and names the host and the receive timeout.
    const Result r = Cli({"--listing", silent.host(), "--timeout", "0.3", "games"});
    EXPECT_EQ(r.status, 1);
    // The connection stood: it is the answer that never came, and from which host.
    EXPECT_NE(r.err.find(silent.host() + " 接收超时"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavro::testing

namespace tavro::testing {
namespace {

// The market memory from the terminal: a watchlist, two collections, the series, and a file
// that is not the store's.
TEST(Cli, MarketMemoryCollectsTheWatchlistAndShowsItsHistory) {
    // A directory and database private to this process.
    const auto dir = std::filesystem::temp_directory_path() / ("tavro-cli-db-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "m.sqlite").string();
    EXPECT_EQ(Cli({"--demo", "--db", db, "watchlist", "add", "星海远征", "移动1区", "-", "装备"}).status, 0);
    // The second market uses --every 15. The CSV shows a header and both watched markets.
    const Result added = Cli({"--demo", "--db", db, "--format", "csv", "watchlist", "add", "星海远征",
                              "移动1区", "-", "账号", "--every", "15"});
    EXPECT_EQ(Lines(added.out).size(), 3u) << added.out << added.err;
    // Added again without --every: its interval stays as chosen.
    const Result again15 = Cli(
        {"--demo", "--db", db, "--format", "csv", "watchlist", "add", "星海远征", "移动1区", "-", "账号"});
    // Row 2 is the second market, and its last column still holds 15.
    EXPECT_TRUE(Lines(again15.out).at(2).ends_with(",15")) << again15.out;

    // An alert the first collection crosses (every price is below it) and the second leaves as it was.
    {
        // Puts a median cheaper-than-1e9 alert on the first watched market, so the first
        // collection crosses it and the second does not cross it again.
        auto store = history::Store::Open(db);
        store->SetAlert(store->Watchlist().at(0).market,
                        history::Alert{history::AlertFigure::Median, history::AlertDirection::Cheaper, 1e9});
    }
    // Collects every watched market; each market's first collection is its baseline.
    const Result first = Cli({"--demo", "--db", db, "--format", "json", "collect"});
    ASSERT_EQ(first.status, 0) << first.err;
    const json collected = json::parse(first.out);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0]["baseline"], true);
    EXPECT_EQ(collected[0]["state"], "ok");
    // The alert text renders 1e9 as 1000000000.
    EXPECT_TRUE(collected[0]["alert"].get<std::string>().starts_with("crossed: 中位单价 便宜于 1000000000"))
        << collected[0];
    EXPECT_TRUE(collected[1]["alert"].is_null());
    // Collects only the named market.
    const Result again =
        Cli({"--demo", "--db", db, "--format", "json", "collect", "星海远征", "移动1区", "-", "装备"});
    ASSERT_EQ(again.status, 0) << again.err;
    const json second = json::parse(again.out);
    EXPECT_EQ(second[0]["baseline"], false);
    EXPECT_TRUE(second[0]["alert"].is_null()) << "once per crossing";
    // A second collection cannot report more new deals than the first saw, since deals already
    // seen are not counted again.
    EXPECT_LE(second[0]["new_deals"].get<int>(), collected[0]["deals"].get<int>())
        << "deals seen in the first collection are not new again";

    // history without --demo only reads the file. Grouped by day, two collections make one or two
    // points.
    const Result history =
        Cli({"--db", db, "--format", "json", "history", "星海远征", "移动1区", "-", "装备", "--every", "1d"});
    ASSERT_EQ(history.status, 0) << history.err;
    const json series = json::parse(history.out);
    ASSERT_GE(series.size(), 1u);
    ASSERT_LE(series.size(), 2u) << "two collections, at most two days";
    EXPECT_EQ(series[0]["form"], "per_unit");
    EXPECT_TRUE(series[0]["median"].is_number());
    EXPECT_EQ(series[0]["state"], "ok");
    const Result csv =
        Cli({"--db", db, "--format", "csv", "history", "星海远征", "移动1区", "-", "装备", "--since", "all"});
    const auto csvLines = Lines(csv.out);
    // Every figure the history keeps, from the table of figures, between the form and the change.
    std::string header = "time_utc,form,unit";
    for (const analysis::FormFigure* figure : analysis::kHistoryFigures)
        header += "," + std::string(figure->field);
    EXPECT_EQ(csvLines.front(), header + ",change_pct,new_deals,turnover,state");
    // A time a spreadsheet reads as one; JSON keeps ISO 8601 with its zone.
    ASSERT_GE(csvLines.size(), 2u);
    // Index 10 follows a YYYY-MM-DD date: CSV separates date and time with a space, while JSON
    // keeps the ISO 8601 form ending in Z.
    EXPECT_EQ(csvLines[1][10], ' ') << csvLines[1];
    EXPECT_TRUE(series[0]["time_utc"].get<std::string>().ends_with("Z")) << series[0];

    const Result removed =
        Cli({"--db", db, "--format", "csv", "watchlist", "remove", "星海远征", "移动1区", "-", "装备"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // A header and the one market left.
    EXPECT_EQ(Lines(removed.out).size(), 2u);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // A 4096-byte file of x bytes, which is no database.
    std::ofstream(dir / "notes.txt") << std::string(4096, 'x');
    // The cases: a foreign file, an empty file, a slipped category name whose suggestion shows the
    // dash as 不限, a bad --since, removing an already removed market, a bad --every, and a database
    // that does not exist, tried for history and for list.
    const Case cases[] = {
        {{"--db", (dir / "notes.txt").string(), "watchlist", "list"}, 1, "不是本程序的历史文件"},
        {{"--db", (dir / "empty.sqlite").string(), "history", "星海远征", "移动1区", "-", "装备"},
         1,
         "不是本程序的历史文件（空文件）"},
        // A name with a slip: the recorded markets most like it.
        {{"--db", db, "history", "星海远征", "移动1区", "-", "道具"},
         2,
         "相近的有：星海远征 / 移动1区 / 不限 / 装备"},
        {{"--db", db, "history", "星海远征", "移动1区", "-", "装备", "--since", "yesterday"}, 2, "--since"},
        {{"--db", db, "watchlist", "remove", "星海远征", "移动1区", "-", "装备"},
         1,
         "关注列表中没有这个市场"},
        {{"--db", db, "watchlist", "add", "星海远征", "移动1区", "-", "装备", "--every", "7"}, 2, "--every"},
        {{"--db", (dir / "none.sqlite").string(), "history", "星海远征", "移动1区", "-", "装备"},
         1,
         "还没有行情历史文件"},
        {{"--db", (dir / "none.sqlite").string(), "watchlist", "list"}, 1, "先用 tavro-cli watchlist add"},
    };
    // Makes the empty file the second case needs.
    std::ofstream(dir / "empty.sqlite").flush();
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Neither foreign file was touched, and asking about none.sqlite created no file.
    EXPECT_EQ(std::filesystem::file_size(dir / "notes.txt"), 4096u) << "a file not ours is left alone";
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.sqlite"), 0u)
        << "reading makes no database of an empty file";
    EXPECT_FALSE(std::filesystem::exists(dir / "none.sqlite")) << "asking makes no file";

    // A market given by keys keeps no key as its name, and never overwrites a name it had.
    const std::vector<std::string> byKeys = {
        "--demo", "--db", db, "collect", "key:" + Site().games()[0].key, "key:100", "-", "key:20000"};
    // Returns the stored game name of the market whose category key is 20000, or absent when there
    // is none.
    auto storedGame = [&] {
        auto store = history::Store::Open(db);
        for (const auto& m : store->Markets()) {
            if (m.market.category.key == "20000") return m.market.game.name;
        }
        return std::string("absent");
    };
    EXPECT_EQ(Cli(byKeys).status, 0);
    // Collected by keys only, the game's name is stored empty.
    EXPECT_EQ(storedGame(), "") << "the site's name is not known yet: none, not the key";
    // Collecting the same market by names records the site's names; the next run by keys leaves
    // that name in place.
    EXPECT_EQ(Cli({"--demo", "--db", db, "collect", "星海远征", "移动1区", "-", "游戏币"}).status, 0);
    EXPECT_EQ(Cli(byKeys).status, 0);
    // Stored names are GBK and are decoded before comparing.
    EXPECT_EQ(scrape::DecodeGbk(storedGame()), "星海远征");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavro::testing
