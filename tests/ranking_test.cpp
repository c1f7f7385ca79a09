/*
 * Drives the hot-games loading and ranking actions of app::present against a loopback server
 * through ActionHarness, then checks what they leave in the in-memory controls and which targets
 * they requested. HotPage builds the home page's hot-game section, AmountPage builds deal lists,
 * and RankingSite serves a chosen page for each key named in a request. LoadHotLists fills the
 * lists the way a load would and then calls PrepareRanking, which the tests run before
 * RankHotGames.
 */
#include <gtest/gtest.h>

#include "action_harness.h"
#include "analysis/ranking.h"
#include "app/present/present.h"
#include "controls/buttons.h"
#include "ranking/ranking.h"

namespace tavro::testing {
namespace {

using controls::EditBox;
using controls::ListBox;
using controls::ListView;
using demo::LoopbackServer;
using Strings = std::vector<std::string>;
using Rows = std::vector<std::vector<Text>>;

// Each game i links to /search/key<i>.shtml under the title 游戏<i>, and the whole page is
// GBK-encoded. With endWithItem the closing "</ul></div>" is left out, so the section ends right
// after the last item.
std::string HotPage(const std::string& listingHost, int games, bool endWithItem = false) {
    std::string items;
    for (int i = 0; i < games; ++i) {
        items += "<li><a href=\"http://" + listingHost + "/search/key" + std::to_string(i) +
                 ".shtml\" onclick=\"h(" + std::to_string(i) + ");\">游戏" + std::to_string(i) + "</a></li>";
    }
    return Gbk("<div><span>热门游戏</span></div><ul>" + items + (endWithItem ? "" : "</ul></div>") +
               "<div class=\"hotothergamelist\">");
}

TEST(LoadHotGames, TwentyGames) {
    // The handler reads h.host() only when a request arrives, which is after h has been
    // constructed.
    ActionHarness h([&h](const std::string&) { return LoopbackServer::Response(HotPage(h.host(), 20)); });
    h.Run(app::present::LoadHotGames);
    auto& c = h.controls;
    // Loading the hot games asks for the home page only.
    EXPECT_EQ(h.targets(), (Strings{"/"}));
    EXPECT_EQ(c.ListViewCount(ListView::全局统计交易额), 20);
    EXPECT_EQ(c.ListBoxCount(ListBox::热门游戏列表), 20);
    EXPECT_EQ(c.ListBoxCount(ListBox::热门游戏列表1), 20);
    EXPECT_EQ(Shown(c.ListViewItemText(ListView::全局统计交易额, 19, 0)), "游戏19");
    // The totals column stays blank until a ranking fills it.
    EXPECT_EQ(c.ListViewItemText(ListView::全局统计交易额, 19, 1), "");
    // The second list holds the key cut from each link, the part between /search/ and .shtml.
    EXPECT_EQ(c.ListBoxItemText(ListBox::热门游戏列表1, 3), "key3");
    EXPECT_EQ(c.EditText(EditBox::统计游戏), "20");
    EXPECT_EQ(c.ListBoxCurrent(ListBox::热门游戏列表), 0);
    EXPECT_EQ(c.ListBoxCurrent(ListBox::热门游戏列表1), 0);
}

// With three games whose section ends on the last item, only two games are read and the count
// shows 2.
TEST(LoadHotGames, SectionEndingWithTheItemLosesTheLastGame) {
    ActionHarness h(
        [&h](const std::string&) { return LoopbackServer::Response(HotPage(h.host(), 3, true)); });
    h.Run(app::present::LoadHotGames);
    EXPECT_EQ(Shown(h.controls.Items(ListBox::热门游戏列表)), (Strings{"游戏0", "游戏1"}));
    EXPECT_EQ(h.controls.EditText(EditBox::统计游戏), "2");
}

TEST(LoadHotGames, FailedPageLeavesEmptyListsAndSaysWhy) {
    ActionHarness h([](const std::string&) { return LoopbackServer::Response("", 500); });
    // A row that was already there before the failed load must also be cleared.
    h.controls.ListViewInsert(ListView::全局统计交易额, controls::kAppend, "old");
    h.Run(app::present::LoadHotGames);
    EXPECT_EQ(h.controls.ListViewCount(ListView::全局统计交易额), 0);
    EXPECT_EQ(h.controls.EditText(EditBox::统计游戏), "0");
    EXPECT_EQ(h.controls.ListBoxCurrent(ListBox::热门游戏列表), -1);
    EXPECT_EQ(Shown(h.controls.StatusBarText(0)), "热门游戏加载失败：HTTP 状态 500");
}

// Deal rows with the given amounts ("" for a row without one).
std::string AmountPage(const std::vector<std::string>& amounts) {
    // Rows are separated by the listmain divider, and each amount is written as an orange item
    // ending in 元. The page opens with the deal list's header item and closes with the pagebox
    // marker.
    std::string page = "<li>成交时间</li>";
    for (size_t i = 0; i < amounts.size(); ++i) {
        if (i > 0) page += " </div><div class=\"listmain\">";
        page += "<ul><li>row</li>";
        if (!amounts[i].empty()) page += "<li class=\"orange\">" + amounts[i] + "元</li>";
        page += "</ul>";
    }
    return Gbk(page + "<div class=\"pagebox beta\">");
}

// A site whose deal list for key<i> is `pages[i]` (no page: a server error); any other
// key gets one row of 1.
ActionHarness RankingSite(std::vector<std::optional<std::string>> pages) {
    // The index is parsed from the 7 characters after "&gm=key" onward; stoul stops at the next
    // '&', so "…&gm=key2&raceid=…" gives 2. An index past the list or a page given as nullopt gets
    // a 500.
    return ActionHarness([pages](const std::string& target) {
        const size_t at = target.find("&gm=key");
        if (at == std::string::npos) return LoopbackServer::Response(AmountPage({"1"}));
        const size_t i = std::stoul(target.substr(at + 7));
        if (i >= pages.size() || !pages[i]) return LoopbackServer::Response("down", 500);
        return LoopbackServer::Response(*pages[i]);
    });
}

// Fills both hot lists and the totals table with g<i>/key<i>, writes `count` as the games count
// and disables 按钮1, so a test can see the ranking enable it again.
void LoadHotLists(fakes::MemoryControls& c, int keys, const std::string& count) {
    for (int i = 0; i < keys; ++i) {
        c.ListBoxAdd(ListBox::热门游戏列表, "g" + std::to_string(i));
        c.ListBoxAdd(ListBox::热门游戏列表1, "key" + std::to_string(i));
        c.ListViewInsert(ListView::全局统计交易额, controls::kAppend, "g" + std::to_string(i));
    }
    c.SetEditText(EditBox::统计游戏, count);
    c.SetEnabled(controls::Button::按钮1, false);
    app::present::PrepareRanking(c);
}

// The expected totals, traced: key0 gives a1→0, "" →0, 12.00 and 30, so 42; key1 gives 0 + 12.50 =
// 12.5; key2 reads "x" as 0; key3's page fails, so its total stays blank.
TEST(RankHotGames, TotalsPerGameInListOrder) {
    auto h = RankingSite(
        {AmountPage({"a1", "", "12.00", "30"}), AmountPage({"", "12.50"}), AmountPage({"x"}), std::nullopt});
    // The first game's amounts: a1 reads 0, a row without one adds 0.
    auto& c = h.controls;
    LoadHotLists(c, 4, "4");
    // A stale entry followed by a second PrepareRanking: the totals list below holds only the four
    // new totals.
    c.ListBoxAdd(ListBox::全局统计, "stale");
    app::present::PrepareRanking(c);
    h.Run(app::present::RankHotGames);

    EXPECT_EQ(c.Rows(ListView::全局统计交易额),
              (Rows{{"g0", "42"}, {"g1", "12.5"}, {"g2", "0"}, {"g3", ""}}));
    EXPECT_EQ(c.Items(ListBox::全局统计), (std::vector<Text>{"42", "12.5", "0", ""}));
    // Each game is asked for with its key in gm and a page size of 10000.
    EXPECT_EQ(h.targets().at(0),
              "/list/viewlastestdeallist.aspx?ts=-1&offerid=&gm=key0"
              "&raceid=-1&ga=-1&gs=-1&bt=-1&sort=-1&section=&pg=2&ps=10000");
    EXPECT_EQ(h.targets().size(), 4u) << "a failed page does not stop the ranking";
    // One game's page failed: the table is not passed off as complete.
    EXPECT_EQ(Shown(c.StatusBarText(0)),
              "统计未完成：已统计 3 / 4 个游戏，其余页面获取失败（HTTP 状态 500）");
    EXPECT_TRUE(c.IsEnabled(controls::Button::按钮1));
    EXPECT_TRUE(c.IsEnabled(ListBox::热门游戏列表));
    EXPECT_TRUE(c.IsEnabled(ListBox::全局统计));
}

// The home page does not set how many pages a ranking asks for: 5,000 hot games are ranked on
// their first 100, and the last line says so.
TEST(RankHotGames, AtMostAHundredGames) {
    // Every request gets the same one-row page, so only the number of requests and rows is under
    // test.
    auto h = ActionHarness::Serving(AmountPage({"1.00"}));
    auto& c = h.controls;
    LoadHotLists(c, 5000, "5000");
    h.Run(app::present::RankHotGames);
    EXPECT_EQ(h.targets().size(), 100u);
    EXPECT_EQ(c.ListViewCount(ListView::全局统计交易额), 100);
    EXPECT_TRUE(Shown(c.StatusBarText(0)).ends_with("（只统计了前 100 个游戏）"))
        << Shown(c.StatusBarText(0));
    EXPECT_EQ(c.lastRanking()->games.size(), 100u);
}

// The scratch table holds the three amounts in the order 1.5, 4.25, 2, and the last status line
// gives their sum 1.5 + 2 + 4.25 = 7.75.
TEST(RankHotGames, ScratchRowsAndTheLastStatusLine) {
    auto h = RankingSite({AmountPage({"1.5", "2", "4.25"})});
    auto& c = h.controls;
    LoadHotLists(c, 1, "1");
    h.Run(app::present::RankHotGames);
    EXPECT_EQ(c.Rows(ListView::超级列表框1), (Rows{{"1.5"}, {"4.25"}, {"2"}}));
    EXPECT_EQ(Shown(c.StatusBarText(0)), "g0   统计交易额为：  7.75");
}

// With no keys at all, the ranking still makes one request, with gm left empty, and adds one row.
TEST(RankHotGames, EmptyHotListsRankOnceWithTheEmptyKey) {
    auto h = RankingSite({});
    app::present::PrepareRanking(h.controls);
    h.Run(app::present::RankHotGames);
    ASSERT_EQ(h.targets().size(), 1u);
    EXPECT_NE(h.targets()[0].find("&gm=&raceid=-1"), std::string::npos);
    EXPECT_EQ(h.controls.ListViewCount(ListView::全局统计交易额), 1);
}

TEST(RankHotGames, EndsAfterTheLastKeyWhateverTheCount) {
    // Whether the count text is too high, unreadable or empty, the ranking stops after the third
    // key.
    for (const std::string count : {"9", "abc", ""}) {
        auto h = RankingSite({AmountPage({"1"}), AmountPage({"2"}), AmountPage({"3"})});
        LoadHotLists(h.controls, 3, count);
        h.Run(app::present::RankHotGames);
        EXPECT_EQ(h.controls.Items(ListBox::全局统计), (std::vector<Text>{"1", "2", "3"}))
            << "count " << count;
    }
}

// The second load blanks column 1 of the table and keeps two rows, while the 全局统计 list still holds
// the earlier totals.
TEST(RankHotGames, ASecondLoadEmptiesTheTotalsColumnButKeepsTheTotals) {
    ActionHarness h([&h](const std::string& target) {
        if (target == "/") return LoopbackServer::Response(HotPage(h.host(), 2));
        return LoopbackServer::Response(AmountPage({"5"}));
    });
    h.Run(app::present::LoadHotGames);
    app::present::PrepareRanking(h.controls);
    h.Run(app::present::RankHotGames);
    EXPECT_EQ(h.controls.Items(ListBox::全局统计), (std::vector<Text>{"5", "5"}));
    h.Run(app::present::LoadHotGames);
    EXPECT_EQ(h.controls.ListViewItemText(ListView::全局统计交易额, 0, 1), "");
    EXPECT_EQ(h.controls.ListViewCount(ListView::全局统计交易额), 2);
    EXPECT_EQ(h.controls.Items(ListBox::全局统计), (std::vector<Text>{"5", "5"}));
}

}  // namespace
}  // namespace tavro::testing
