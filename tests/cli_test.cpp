// tavro-cli end to end, as a user's script runs it: every command in every format against the
// demo site, names and keys, every exit status, and hosts that fail.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/statistics.h"
#include "controls/action_context.h"
#include "deals/deals.h"
#include "demo/demo_site.h"
#include "net/http_session.h"
#include "scrape/gbk.h"
#include "tests/fakes/memory_controls.h"

namespace tavro::testing {
namespace {

using nlohmann::json;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Arguments are passed through the shell single-quoted; none of them holds a quote.
Result Cli(const std::vector<std::string>& args) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto out = dir / ("tavro-cli-out-" + std::to_string(getpid()));
    const auto err = dir / ("tavro-cli-err-" + std::to_string(getpid()));
    std::string command = TAVRO_CLI_PATH;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " >" + out.string() + " 2>" + err.string() + " </dev/null";
    const int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
    return lines;
}

const demo::DemoSite& Site() {
    static const demo::DemoSite site("x");
    return site;
}

TEST(Cli, CatalogueInEveryFormat) {
    const Result csv = Cli({"--demo", "games"});  // not a terminal: CSV
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto lines = Lines(csv.out);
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
    EXPECT_EQ(rows[0], "name    key");  // 游戏币 is six columns wide: the header pads to it
    EXPECT_EQ(rows[1], "游戏币  20000");

    const Result servers = Cli({"--demo", "servers", Site().games()[0].name, "移动1区", "游戏币"});
    ASSERT_EQ(servers.status, 0) << servers.err;
    EXPECT_EQ(Lines(servers.out)[1], "沧浪亭1服,10010");
}

TEST(Cli, DealsAndStatsEqualWhatTheWindowGets) {
    const std::string game = Site().games()[0].name;
    const Result js = Cli({"--demo", "--format", "json", "deals", game, "移动1区", "沧浪亭1服", "游戏币"});
    ASSERT_EQ(js.status, 0) << js.err;
    const json deals = json::parse(js.out);
    ASSERT_EQ(deals.size(), static_cast<size_t>(demo::DemoSite::kLargeDealCount));

    // The window's deal query against the same site and selection: the same rows.
    net::InitializeHttp();
    demo::DemoSite site("127.0.0.1");
    demo::LoopbackServer server(site.Handler());
    fakes::MemoryControls c;
    const std::pair<controls::ListBox, std::string> picks[] = {
        {controls::ListBox::游戏名1, site.games()[0].key},
        {controls::ListBox::区1, "100"},
        {controls::ListBox::服1, "10010"},
        {controls::ListBox::类别1, "20000"}};
    for (const auto& [box, key] : picks) {
        c.ListBoxAdd(box, key);
        c.ListBoxSetCurrent(box, 0);
    }
    scrape::ScrapeWorkspace ws;
    controls::ActionContext context{
        c,  ws, {server.host(), server.host()}, [](const scrape::Text& url) { return net::FetchPage(url); },
        {}, {}};
    deals::QueryLatestDeals(context);
    const auto& rows = c.lastDeals()->rows;
    ASSERT_EQ(rows.size(), deals.size());
    for (const size_t i : {size_t{0}, size_t{1}, rows.size() - 1}) {
        EXPECT_EQ(deals[i]["title"], scrape::DecodeGbk(rows[i].title));
        EXPECT_EQ(deals[i]["unit_price"], scrape::DecodeGbk(rows[i].unitPrice));
        EXPECT_EQ(deals[i]["amount"], scrape::DecodeGbk(rows[i].amount));
        EXPECT_EQ(deals[i]["price_form"], "units_per_yuan");
        EXPECT_EQ(deals[i]["price_unit"], "金");
        EXPECT_NEAR(deals[i]["price_value"].get<double>(), analysis::ParsePrice(rows[i].unitPrice).value,
                    1e-9);
        // Links keep their bytes: only the host differs between the two demo sites.
        EXPECT_TRUE(
            deals[i]["link"].get<std::string>().ends_with(rows[i].link.substr(rows[i].link.find("/deal/"))));
    }

    const Result stats = Cli({"--demo", "--format", "json", "stats", game, "移动1区", "沧浪亭1服", "游戏币"});
    ASSERT_EQ(stats.status, 0) << stats.err;
    const json s = json::parse(stats.out);
    const analysis::DealStatistics expected = analysis::ComputeStatistics(rows);
    EXPECT_EQ(s["deals"], expected.deals);
    EXPECT_EQ(s["site_count"], "10000");
    EXPECT_EQ(s["selection"]["server"], "沧浪亭1服");
    EXPECT_EQ(s["total"], scrape::DecodeGbk(c.lastDeals()->total));
    ASSERT_EQ(s["forms"].size(), 1u);
    EXPECT_NEAR(s["forms"][0]["median"].get<double>(), expected.forms[0].median, 1e-9);
    EXPECT_EQ(s["forms"][0]["outliers"], expected.forms[0].outliers);

    const Result noServer = Cli({"--demo", "deals", game, "移动1区", "-", "装备"});
    EXPECT_EQ(noServer.status, 0) << noServer.err;
    EXPECT_EQ(Lines(noServer.out)[0],
              "title,unit_price,price_value,price_unit,price_form,amount,amount_value,link");
    EXPECT_EQ(Lines(Cli({"--demo", "stats", game, "移动1区", "-", "装备"}).out)[0],
              "form,unit,count,min,p25,median,p75,max,mean,pooled,outliers,median_without_outliers");
}

TEST(Cli, PartialRankingAndComparisonPrintWhatTheyGotAndExitOne) {
    const Result rank = Cli({"--demo", "--format", "csv", "rank"});
    EXPECT_EQ(rank.status, 1);
    const auto lines = Lines(rank.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(demo::DemoSite::kHotGameCount + 1));
    EXPECT_EQ(lines[0], "name,key,total,total_value,status");
    EXPECT_TRUE(lines[demo::DemoSite::kFailingHotGame + 1].ends_with(",failed: HTTP 状态 500"));
    EXPECT_NE(rank.err.find("统计未完成：已统计 19 / 20 个游戏"), std::string::npos) << rank.err;

    const Result compare =
        Cli({"--demo", "--format", "json", "compare", Site().games()[0].name, "移动1区", "游戏币"});
    EXPECT_EQ(compare.status, 1);
    const json rows = json::parse(compare.out);
    ASSERT_GT(rows.size(), static_cast<size_t>(demo::DemoSite::kFailingServer));
    EXPECT_EQ(rows[demo::DemoSite::kFailingServer]["status"], "failed: HTTP 状态 500");
    EXPECT_EQ(rows[0]["status"], "ok");
    EXPECT_EQ(rows[0]["deals"], demo::DemoSite::kLargeDealCount);
    EXPECT_GT(
        rows[demo::DemoSite::kCheapServer]["median"].get<double>(),
        rows[demo::DemoSite::kDearServer]["median"].get<double>());  // more 金 per yuan where it is cheap
    EXPECT_NE(compare.err.find("比价未完成"), std::string::npos);
    EXPECT_EQ(compare.err.find("正在比价"), std::string::npos);  // no progress when stderr is no terminal

    EXPECT_EQ(Lines(Cli({"--demo", "hot"}).out).size(),
              static_cast<size_t>(demo::DemoSite::kHotGameCount + 1));
}

TEST(Cli, BadInputGetsAMessageAndAStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // part of standard error
    };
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
        std::string where;
        for (const auto& a : c.args)
            where += a + " ";
        EXPECT_EQ(r.status, c.status) << where << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << where << r.err;
        EXPECT_TRUE(r.out.empty()) << where;
    }
    const Result help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command :
         {"games", "areas", "categories", "servers", "deals", "stats", "hot", "rank", "compare"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

TEST(Cli, ASilentHostTimesOut) {
    demo::LoopbackServer silent([](const demo::HttpRequestSeen&, demo::Connection& c) {
        while (!c.WaitForPeerClose(20)) {
        }
    });
    const Result r = Cli({"--listing", silent.host(), "--timeout", "0.3", "games"});
    EXPECT_EQ(r.status, 1);
    // The connection stood: it is the answer that never came, and from which host.
    EXPECT_NE(r.err.find(silent.host() + " 接收超时"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavro::testing
