// Comparing one market across the servers of an area, the ranking's snapshot, and watching
// a market over time.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "action_harness.h"
#include "analysis/comparison.h"
#include "analysis/ranking.h"
#include "analysis/watch.h"
#include "app/action_runner.h"
#include "app/present/present.h"
#include "deals/deals.h"
#include "demo/site/demo_site.h"
#include "ranking/ranking.h"
#include "tests/fakes/deal_rows.h"

namespace tavro::testing {
namespace {

using analysis::ServerRow;
using controls::ListBox;
using controls::ListView;
using controls::Publication;
using demo::LoopbackServer;
using namespace std::chrono_literals;

// Builds one listing page of `count` deals whose prices cycle through price, price+1 … price+4 (i
// % 5). With 40 rows each of the five prices appears eight times, so the median is price + 2; with
// count 3 and price 10 the rows cost 10, 11 and 12.
std::string Deals(int count, double price) {
    std::string page = "<div><ul><li>成交时间</li></ul></div><div class=\"listmain\">";
    for (int i = 0; i < count; ++i) {
        // Each row after the first closes the previous listmain div and opens a new one, so every
        // deal sits in a listmain div of its own.
        if (i > 0) page += " </div><div class=\"listmain\">";
        char row[200];
        std::snprintf(row, sizeof row,
                      "<ul><li><a href=\"/d/%d\" target=\"_blank\">t</a></li><li><span "
                      "class=\"orange\">%.2f元/件</span></li><li class=\"orange\">%.2f元</li></ul>",
                      i, price + (i % 5), price + (i % 5));
        page += row;
    }
    // The footer carries the site's own deal total, which a compared row reports as siteCount.
    page += " </div><div class=\"pagebox beta\"><li class=\"yeshu\">共 " + std::to_string(count) +
            " 单 1/1 页</li>";
    return Gbk(page);
}

// The selection of one market (星海远征 G, 移动1区 A, 装备 C) and an area of `servers` servers,
// 服0 … with keys s0 ….
void FillServers(fakes::MemoryControls& c, int servers) {
    c.ListBoxAdd(ListBox::游戏名, Gbk("星海远征"));
    c.ListBoxAdd(ListBox::游戏名1, "G");
    c.ListBoxAdd(ListBox::区, Gbk("移动1区"));
    c.ListBoxAdd(ListBox::区1, "A");
    c.ListBoxAdd(ListBox::类别, Gbk("装备"));
    c.ListBoxAdd(ListBox::类别1, "C");
    // Only the first entry of each box is selected, so the selection reads G, A and C as the
    // market's keys.
    for (const ListBox box :
         {ListBox::游戏名, ListBox::游戏名1, ListBox::区, ListBox::区1, ListBox::类别, ListBox::类别1})
        c.ListBoxSetCurrent(box, 0);
    // Names and keys are added in the same order, so the i-th row of a comparison pairs 服i with
    // key si.
    for (int i = 0; i < servers; ++i) {
        c.ListBoxAdd(ListBox::服, Gbk("服" + std::to_string(i)));
        c.ListBoxAdd(ListBox::服1, "s" + std::to_string(i));
    }
}

// Nine servers: s0 … s8. s3 answers 500, s5 never answers, s7 has 10000 deals; the others
// a few dozen at a price of 10 × (index + 1).
struct NineServers {
    // When set, every request hangs the way s5 does, so whole runs can be kept in flight.
    std::atomic<bool> stallAll{false};
    // Made before any request: a slow build (a sanitizer's) must not spend the time-out on
    // writing the 10000-deal page rather than on sending it.
    const std::vector<std::string> pages = [] {
        std::vector<std::string> all;
        for (int index = 0; index < 9; ++index)
            all.push_back(LoopbackServer::Response(Deals(index == 7 ? 10000 : 40, 10.0 * (index + 1))));
        return all;
    }();
    LoopbackServer server{[this](const demo::HttpRequestSeen& r, demo::Connection& c) {
        const auto query = demo::DemoSite::ParseQuery(r.target);
        // A request without a gs parameter gets an empty key, which falls through to page 0 below.
        const std::string gs = query.count("gs") ? query.at("gs") : "";
        std::this_thread::sleep_for(30ms);  // long enough for the next requests to overlap
        if (stallAll || gs == "s5") {
            // Holds the connection open until the client gives up and closes it, so the client's
            // receive time-out is what ends the request.
            while (!c.WaitForPeerClose(20)) {
            }
        } else if (gs == "s3") {
            c.Write(LoopbackServer::Response("busy", 500));
        } else {
            // The digit after the s picks the page, so "s7" serves pages[7]; a key of any other
            // length gets page 0.
            const int index = gs.size() == 2 ? gs[1] - '0' : 0;
            c.Write(pages[static_cast<size_t>(index)]);
        }
    }};

    void Fill(fakes::MemoryControls& c) { FillServers(c, 9); }
};

TEST(CompareServers, EveryServerARowFailuresNamedThreeAtOnce) {
    NineServers site;
    ActionHarness h([](const std::string&) { return std::string(); });
    h.PointAt(site.server.host());
    // Short enough that s5's stall fails on a receive time-out within the test.
    h.timeout = 400ms;
    site.Fill(h.controls);
    h.Run(app::present::CompareServers);

    const analysis::ComparisonPtr c = h.controls.lastComparison();
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->running);
    ASSERT_EQ(c->rows.size(), 9u);
    EXPECT_EQ(c->finished, 9u);
    // At most three fetches run at once, and at least two overlap.
    EXPECT_LE(h.mostConcurrentFetches(), 3);
    EXPECT_GE(h.mostConcurrentFetches(), 2);  // side by side, not one by one
    for (int i = 0; i < 9; ++i) {
        const ServerRow& row = c->rows[static_cast<size_t>(i)];
        EXPECT_EQ(row.server.key, "s" + std::to_string(i));
        if (i == 3 || i == 5) {
            EXPECT_EQ(row.state, ServerRow::State::Failed) << i;
            // s3's failure names its HTTP status, and s5's failure names the host that timed out.
            EXPECT_EQ(Shown(row.failure), i == 3 ? "HTTP 状态 500" : site.server.host() + " 接收超时") << i;
            continue;
        }
        ASSERT_EQ(row.state, ServerRow::State::Compared) << i;
        EXPECT_EQ(row.deals, i == 7 ? 10000u : 40u) << i;
        EXPECT_EQ(row.siteCount, i == 7 ? "10000" : "40") << i;
        ASSERT_EQ(row.forms.size(), 1u);
        // Each page's median is price + 2, so s0 gives 12 and s7, from 2000 copies of each of 80 …
        // 84, gives 82.
        EXPECT_DOUBLE_EQ(row.forms[0].median, 10.0 * (i + 1) + 2) << i;
    }
    // The summary counts the 7 compared servers out of 9 and quotes a failure reason, here the
    // time-out.
    EXPECT_EQ(Shown(c->progress),
              "比价未完成：已比较 7 / 9 个服务器，其余失败（" + site.server.host() + " 接收超时）");
    // Every server's URL is the deal query's for that server.
    std::vector<std::string> targets;
    for (const auto& r : site.server.requests())
        targets.push_back(r.target);
    // One request per server: neither the 500 nor the time-out is retried.
    EXPECT_EQ(targets.size(), 9u);
    EXPECT_NE(std::find(targets.begin(), targets.end(),
                        "/list/viewlastestdeallist.aspx?offerid=&ts=-1&bt=C&gm=G&ga=A&gs=s7"
                        "&raceid=-1&sort=-1&section=-1_-1&pg=1&ps=10000"),
              targets.end());
    // Published at the start, at least once while servers were still on their way, and at the end.
    EXPECT_GE(h.controls.publications(), 3);
}

// Keeps every comparison a run publishes, to see what each shares with the one before.
class EveryComparison : public fakes::MemoryControls {
  public:
    std::vector<analysis::ComparisonPtr> seen;

  protected:
    // Keeps only comparison publications and ignores every other kind.
    void Published(const Publication& p) override {
        if (const auto* c = std::get_if<analysis::ComparisonPtr>(&p)) seen.push_back(*c);
    }
};

// The site does not set how many requests a comparison makes: an area of 20,003 servers is
// compared on its first 200, and the result says so. Each published comparison shares the
// rows finished before it instead of copying them, and names the servers on their way.
TEST(CompareServers, AHugeAreaIsCappedAndRowsAreSharedNotCopied) {
    std::atomic<int> asked{0};
    LoopbackServer server([&](const demo::HttpRequestSeen&, demo::Connection& c) {
        ++asked;
        c.Write(LoopbackServer::Response(Deals(3, 10)));
    });
    ActionHarness h([](const std::string&) { return std::string(); });
    h.PointAt(server.host());
    EveryComparison memory;
    FillServers(memory, 20003);
    h.RunWith(memory, app::present::CompareServers);
    ASSERT_FALSE(memory.seen.empty());
    const analysis::Comparison& last = *memory.seen.back();
    // Only the first 200 of the 20003 servers are ever asked.
    EXPECT_EQ(asked.load(), 200);
    EXPECT_EQ(last.rows.size(), 200u);
    EXPECT_EQ(last.servers, 20003u);
    EXPECT_EQ(Shown(last.progress), "比价完成：200 个服务器（只比较了前 200 个服务器，该区共 20003 个）");
    size_t shared = 0;
    for (size_t k = 1; k < memory.seen.size(); ++k) {
        for (size_t i = 0; i < memory.seen[k]->rows.size(); ++i) {
            // Once a row has left Waiting in one publication, the next publication must hold the
            // very same row object, not a copy.
            if (memory.seen[k - 1]->rows[i].state != ServerRow::State::Waiting) {
                EXPECT_TRUE(memory.seen[k]->rows.Shares(i, memory.seen[k - 1]->rows)) << k << " " << i;
                ++shared;
            }
        }
    }
    // More than a thousand shared rows means sharing was checked across many publications, not
    // just one or two.
    EXPECT_GT(shared, 1000u);
    // A line in the middle names only servers whose pages were still on their way.
    bool named = false;
    for (const auto& c : memory.seen) {
        const std::string line = Shown(c->progress);
        // The full-width colon takes three bytes in a UTF-8 literal, so colon + 3 == size means
        // the line ends at the colon and names no server.
        const size_t colon = line.find("：");
        if (!c->running || colon == std::string::npos || colon + 3 == line.size()) continue;
        for (const ServerRow& row : c->rows) {
            if (row.state != ServerRow::State::Waiting) {
                // A server counts as named when its name is followed by the separator 、; a
                // finished server must never appear that way.
                EXPECT_EQ(line.find(Shown(row.server.name) + "、"), std::string::npos) << line;
            }
        }
        named = true;
    }
    EXPECT_TRUE(named);
}

// A site that answers 429 is asked nothing more until the wait it names is over (once);
// asked again after that, the rest fail as "站点限流" without further requests.
TEST(CompareServers, ASiteThatSaysSlowDownIsHeard) {
    // Runs once with a site that stops limiting after its first 429 and once with a site that
    // never stops.
    for (const bool relents : {true, false}) {
        std::atomic<int> asked{0};
        std::atomic<bool> limiting{true};
        const auto start = std::chrono::steady_clock::now();
        LoopbackServer server([&](const demo::HttpRequestSeen&, demo::Connection& c) {
            ++asked;
            if (limiting) {
                c.Write(LoopbackServer::Response("slow down", 429, "text/html", "Retry-After: 1\r\n"));
                // When relenting, only requests that arrive before this flip get the 429.
                if (relents) limiting = false;
                return;
            }
            c.Write(LoopbackServer::Response(Deals(3, 10)));
        });
        ActionHarness h([](const std::string&) { return std::string(); });
        h.PointAt(server.host());
        EveryComparison memory;
        FillServers(memory, 30);
        h.RunWith(memory, app::present::CompareServers);
        const analysis::Comparison& last = *memory.seen.back();
        // In both cases the run waits out the one second that Retry-After names.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1s) << relents;
        if (relents) {
            EXPECT_EQ(Shown(last.progress), "比价完成：30 个服务器");
        } else {
            EXPECT_LE(asked.load(), 6);  // the first three, and the three asked again after the wait
            // The last server fails as rate-limited without being asked at all.
            EXPECT_EQ(last.rows[29].state, ServerRow::State::Failed);
            EXPECT_EQ(Shown(last.rows[29].failure), "站点限流");
        }
    }
}

// No servers are filled in, so the comparison is published empty, already finished, and without a
// single request.
TEST(CompareServers, AnAreaWithoutServers) {
    ActionHarness h([](const std::string&) { return std::string(); });
    h.Run(app::present::CompareServers);
    const analysis::ComparisonPtr c = h.controls.lastComparison();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->rows.empty());
    EXPECT_FALSE(c->running);
    EXPECT_EQ(Shown(c->progress), "比价未完成：该区没有服务器");
    EXPECT_TRUE(h.targets().empty());
}

TEST(CompareServers, SupersededOrStoppedRunsPublishNothingMore) {
    NineServers site;
    // Every request hangs, so the first run stays in flight until it is superseded.
    site.stallAll = true;
    fakes::MemoryControls memory;
    site.Fill(memory);
    app::ActionHost host;
    host.site = {site.server.host(), site.server.host()};
    host.limits.connectTimeout = host.limits.receiveTimeout = host.limits.sendTimeout = 400ms;
    // The aliasing constructor with an empty owner points at memory without owning it, so the
    // runner never deletes the test's controls.
    host.makeControls = [&memory](const app::RunToken&) {
        return std::shared_ptr<controls::Controls>(std::shared_ptr<controls::Controls>(), &memory);
    };
    app::ActionRunner runner(std::move(host));

    runner.Start(app::Action::CompareServers);
    // Waits until the first run has three fetches in flight before starting the second one.
    while (site.server.requests().size() < 3)
        std::this_thread::sleep_for(5ms);
    const analysis::ComparisonPtr first = memory.lastComparison();
    site.stallAll = false;
    runner.Start(app::Action::CompareServers);  // a second click: the first run goes
    runner.WaitIdle();
    const analysis::ComparisonPtr second = memory.lastComparison();
    ASSERT_TRUE(second);
    // A different start time shows that the last published comparison came from the second run.
    EXPECT_NE(second->startedAt, first->startedAt);
    EXPECT_FALSE(second->running);

    site.stallAll = true;
    runner.Start(app::Action::CompareServers);
    // Waits for the third run's first publication, so the cancel below lands while it is running.
    while (memory.lastComparison()->startedAt == second->startedAt)
        std::this_thread::sleep_for(5ms);
    const int published = memory.publications();
    runner.Cancel(app::Action::CompareServers);  // 停止
    runner.WaitIdle();
    // After cancelling, the stopped run publishes nothing more, not even a final state.
    EXPECT_EQ(memory.publications(), published);
    EXPECT_TRUE(memory.lastComparison()->running);  // it never said it finished: it was stopped
}

TEST(Comparison, BoxesFromTheStatisticsOfTheCommonForm) {
    analysis::Comparison c;
    auto row = [](const char* name, const analysis::DealRows& deals) {
        ServerRow r;
        r.server = {name, name};
        r.state = ServerRow::State::Compared;
        r.forms = analysis::ComputeStatistics(deals).forms;
        return r;
    };
    auto perUnit = [](std::initializer_list<double> prices) {
        std::vector<fakes::DealValues> deals;
        for (const double p : prices)
            deals.push_back({"t", "l", Gbk(std::to_string(p) + "元/件"), "1"});
        return fakes::RowsOf(deals);
    };
    c.rows.push_back(row("cheap", perUnit({1, 2, 3, 4, 5})));
    // Ten prices give a median of (50 + 60) / 2 = 55, with 1000 as the outlier.
    c.rows.push_back(row("dear", perUnit({10, 20, 30, 40, 50, 60, 70, 80, 90, 1000})));
    // A currency exchange price, a different form from the per-unit rows.
    c.rows.push_back(row("other", {{"t", "l", Gbk("1元=5金"), "1"}}));
    ServerRow failed;
    failed.server = {"failed", "f"};
    failed.state = ServerRow::State::Failed;
    c.rows.push_back(failed);

    // Per unit wins here, the form of two of the three compared rows.
    const auto key = analysis::CommonForm(c);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->form, analysis::PriceForm::PerUnit);
    const auto boxes = analysis::BoxesOf(c, *key);
    ASSERT_EQ(boxes.size(), 2u);  // the currency server and the failed one have no box here
    EXPECT_EQ(boxes[0].server, "cheap");
    EXPECT_DOUBLE_EQ(boxes[0].low, 1);
    EXPECT_DOUBLE_EQ(boxes[0].p25, 2);
    EXPECT_DOUBLE_EQ(boxes[0].median, 3);
    EXPECT_DOUBLE_EQ(boxes[0].p75, 4);
    EXPECT_DOUBLE_EQ(boxes[0].high, 5);
    // The whisker stops at the highest price inside the fence, which is 90.
    EXPECT_DOUBLE_EQ(boxes[1].high, 90);  // 1000 lies past Q3 + 3·IQR: not the whisker
    EXPECT_DOUBLE_EQ(boxes[1].median, 55);
}

TEST(RankHotGames, PublishesTheTableItEndsWith) {
    const std::string hot = Gbk(
        "<span>热门游戏</span></div><ul><li><a href=\"http://HOST/search/k0.shtml\" x=\"f();\">甲</a></li>"
        "<li><a href=\"http://HOST/search/k1.shtml\" x=\"f();\">乙</a></li></ul></div><div "
        "class=\"hotothergamelist\">");
    ActionHarness h([&h, hot](const std::string& target) {
        if (target == "/") {
            std::string page = hot;
            // Replaces every HOST in the hot-games page with the harness host, so the game links
            // point back at it.
            for (size_t at; (at = page.find("HOST")) != std::string::npos;)
                page.replace(at, 4, h.host());
            return LoopbackServer::Response(page);
        }
        // The deal query for game k1 answers 500, so the second game's row fails.
        if (target.find("gm=k1") != std::string::npos) return LoopbackServer::Response("x", 500);
        return LoopbackServer::Response(Deals(3, 10));
    });
    h.Run(app::present::LoadHotGames);
    // The table is prepared before ranking, and the ranking publishes what ends up in it.
    app::present::PrepareRanking(h.controls);
    h.Run(app::present::RankHotGames);
    const analysis::RankingPtr ranking = h.controls.lastRanking();
    ASSERT_TRUE(ranking);
    const auto rows = h.controls.Rows(ListView::全局统计交易额);
    // Rows line up with ranked games in order: cell 0 is the name, cell 1 (empty when absent) the
    // total, and the key matches the same index in 热门游戏列表1.
    ASSERT_EQ(ranking->games.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(ranking->games[i].name, rows[i][0]);
        EXPECT_EQ(ranking->games[i].total, rows[i].size() > 1 ? rows[i][1] : "");
        EXPECT_EQ(ranking->games[i].key,
                  h.controls.ListBoxItemText(ListBox::热门游戏列表1, static_cast<int>(i)));
    }
    EXPECT_TRUE(ranking->games[0].fetched);
    EXPECT_FALSE(ranking->games[1].fetched);
    EXPECT_EQ(Shown(ranking->games[1].failure), "HTTP 状态 500");
    // The ranking's summary is the text shown in status bar part 0.
    EXPECT_EQ(ranking->summary, h.controls.StatusBarText(0));
}

TEST(Watch, ScheduleDueSkipWhileRunningAndStop) {
    using analysis::WatchClock;
    // A time point 1000 hours past the clock's epoch, so the offsets below never reach the epoch.
    const WatchClock::time_point t0{std::chrono::hours(1000)};
    analysis::WatchSchedule s;
    EXPECT_FALSE(s.Due(t0 + 1h));  // not watching
    // Setting the interval at t0 makes the first run due 5 minutes later.
    s.SetInterval(5min, t0);
    EXPECT_FALSE(s.Due(t0 + 4min));
    EXPECT_TRUE(s.Due(t0 + 5min));
    s.Started(t0 + 5min);
    // While a run is going a due time passes without firing; after Finished it fires at once, only
    // once.
    EXPECT_FALSE(s.Due(t0 + 12min));  // still running: skipped, not queued
    s.Finished();
    EXPECT_TRUE(s.Due(t0 + 12min));
    s.Started(t0 + 12min);
    s.Finished();
    // The next run is counted from the start at 12 minutes, so it is due at 17 and not at 16.
    EXPECT_FALSE(s.Due(t0 + 16min));
    EXPECT_TRUE(s.Due(t0 + 17min));
    // An interval of zero stops watching altogether.
    s.SetInterval(0min, t0 + 17min);
    EXPECT_FALSE(s.Due(t0 + 1000min));
}

TEST(Watch, HistoryWithGapsAndChanges) {
    auto snapshot = [](std::initializer_list<double> prices, analysis::SnapshotState state, int minute,
                       const char* server = "s") {
        analysis::DealSnapshot s;
        s.game = {"g", "G"};
        s.area = {"a", "A"};
        s.server = {server, server};
        s.category = {"c", "C"};
        s.state = state;
        s.fetchedAt = analysis::WatchClock::time_point{std::chrono::minutes(minute)};
        std::vector<fakes::DealValues> values;
        for (const double p : prices)
            values.push_back({"t", "l", Gbk(std::to_string(p) + "元/件"), "2"});
        s.rows = fakes::RowsOf(values);
        return s;
    };
    using analysis::SnapshotState;
    auto history = analysis::WatchHistory::Of(snapshot({10, 20, 30}, SnapshotState::Ok, 0));
    ASSERT_TRUE(history);
    EXPECT_FALSE(history->MedianChange());  // one point: nothing to compare with
    history->Add(snapshot({10, 20.36, 30}, SnapshotState::Ok, 1));
    ASSERT_TRUE(history->MedianChange());
    // The median moves from 20 to 20.36, a change of 1.8 percent.
    EXPECT_NEAR(*history->MedianChange(), 1.8, 1e-9);
    history->Add(snapshot({}, SnapshotState::FetchFailed, 2));
    // A failed fetch is kept as a failed point with median 0, and the change is not computed
    // across it.
    EXPECT_TRUE(history->points().back().failed);  // a gap, not a zero
    EXPECT_EQ(history->points().back().median, 0);
    EXPECT_FALSE(history->MedianChange());
    history->Add(snapshot({9, 10, 11}, SnapshotState::Ok, 3));
    EXPECT_FALSE(history->MedianChange());  // the one before was a gap
    history->Add(snapshot({9, 9, 11}, SnapshotState::Ok, 4));
    // The median falls from 10 to 9, which is −10 percent.
    EXPECT_NEAR(*history->MedianChange(), -10, 1e-9);
    EXPECT_EQ(history->points().size(), 5u);
    EXPECT_EQ(history->points()[1].deals, 3u);
    EXPECT_DOUBLE_EQ(history->points()[1].turnover, 6);
    // Watches matches by market, so a snapshot without deals still belongs to the history, while
    // one from another server does not.
    EXPECT_TRUE(history->Watches(snapshot({}, SnapshotState::Ok, 5)));
    EXPECT_FALSE(history->Watches(snapshot({}, SnapshotState::Ok, 5, "other")));
}

}  // namespace
}  // namespace tavro::testing
