/*
 * Tests the deal query, the deal-link opener and the unsold-search link against pages served by a
 * loopback harness. They check the request target sent, the main window's lists and captions, and
 * the snapshot handed to the analysis. Deal and Row build one row of the listing markup, and
 * DealPage joins the rows with the site's separator, adds a count footer and encodes the page as
 * GBK. Select puts a named item and its key into a list box and its twin and makes both current.
 * The second namespace block checks the market name and that differently shaped generated pages
 * cut to the same deals.
 */
#include <gtest/gtest.h>

#include "action_harness.h"
#include "analysis/deal_snapshot.h"
#include "app/present/present.h"
#include "deals/deal_list.h"
#include "deals/deals.h"
#include "demo/site/demo_site.h"

namespace tavro::testing {
namespace {

using controls::Caption;
using controls::ListBox;
using controls::ListView;
using Strings = std::vector<std::string>;

// An empty title, link or price still produces its markup with empty content; an empty amount
// drops the amount item entirely.
struct Deal {
    std::string title;
    std::string link;
    std::string price;
    std::string amount;  // empty: the row has no amount
};

std::string Row(const Deal& d) {
    // The title sits between the link's target attribute and the closing anchor, and the price is
    // wrapped in the orange span. The amount, when present, is an orange list item ending in the
    // currency sign.
    std::string row = "<ul><li><a href=\"" + d.link + "\" target=\"_blank\">" + d.title + "</a></li>";
    row += "<li><span class=\"orange\">" + d.price + "</span></li>";
    if (!d.amount.empty()) row += "<li class=\"orange\">" + d.amount + "元</li>";
    return row + "</ul>";
}

// A deal list in the site's shape: rows separated by " </div><div class=\"listmain".
std::string DealPage(const std::vector<Deal>& deals, const std::string& count) {
    std::string page = "<div><ul><li>成交时间</li></ul></div><div class=\"listmain\">";
    for (size_t i = 0; i < deals.size(); ++i) {
        if (i > 0) page += " </div><div class=\"listmain\">";
        page += Row(deals[i]);
    }
    // The footer carries the count exactly as given, so a test may pass a count that differs from
    // the number of rows or is not a number.
    page += " </div><div class=\"pagebox beta\"><li class=\"yeshu\">共 " + count + " 单 1/1 页</li></div>";
    return Gbk(page);
}

// Item 0 of `box` gets the GBK name and item 0 of `twin` the key. On empty boxes both current
// indexes become 0, so the key is what reaches the request and the name what reaches the captions.
void Select(fakes::MemoryControls& c, ListBox box, ListBox twin, const std::string& name, const Text& key) {
    c.ListBoxAdd(box, Gbk(name));
    c.ListBoxAdd(twin, key);
    c.ListBoxSetCurrent(box, 0);
    c.ListBoxSetCurrent(twin, 0);
}

TEST(QueryLatestDeals, ThreeDeals) {
    // Three deals with game, area, server and category all selected; the total traced: 7.50 + 2.25
    // + 40 = 49.75.
    auto h = ActionHarness::Serving(DealPage({{"金币 x5", "http://d/1.shtml", "1.50元/件", "7.50"},
                                              {"神兵", "http://d/2.shtml", "2.25元/件", "2.25"},
                                              {"坐骑", "http://d/3.shtml", "40元/件", "40"}},
                                             "3"));
    auto& c = h.controls;
    Select(c, ListBox::游戏名, ListBox::游戏名1, "星海远征", "G1");
    Select(c, ListBox::区, ListBox::区1, "电信一区", "A1");
    Select(c, ListBox::服, ListBox::服1, "紫禁之巅", "S1");
    Select(c, ListBox::类别, ListBox::类别1, "游戏币", "C1");
    h.Run(app::present::QueryLatestDeals);

    // bt, gm, ga and gs come from the category, game, area and server twins in that order; the
    // other parameters stay fixed.
    EXPECT_EQ(h.targets(), (Strings{"/list/viewlastestdeallist.aspx?offerid=&ts=-1&bt=C1&gm=G1&ga=A1&gs=S1"
                                    "&raceid=-1&sort=-1&section=-1_-1&pg=1&ps=10000"}));
    // Titles, links and prices go into three parallel list boxes by row index. Links are compared
    // as raw bytes, the other two as decoded text.
    EXPECT_EQ(Shown(c.Items(ListBox::定单)), (Strings{"金币 x5", "神兵", "坐骑"}));
    EXPECT_EQ(c.Items(ListBox::定单1),
              (std::vector<Text>{"http://d/1.shtml", "http://d/2.shtml", "http://d/3.shtml"}));
    EXPECT_EQ(Shown(c.Items(ListBox::单价)), (Strings{"1.50元/件", "2.25元/件", "40元/件"}));
    // Amounts go in at position 1: pieces 1, N, ..., 2.
    EXPECT_EQ(c.Rows(ListView::总合), (std::vector<std::vector<Text>>{{"7.50"}, {"40"}, {"2.25"}}));
    EXPECT_EQ(Shown(c.CaptionText(Caption::标签1)), "成交 3 笔");
    EXPECT_EQ(Shown(c.CaptionText(Caption::标签2)), "交易 49.75  元");
    EXPECT_EQ(Shown(c.CaptionText(Caption::状态)), "查询完毕！");
    EXPECT_EQ(Shown(c.CaptionText(Caption::分组框3)), "星海远征电信一区紫禁之巅   成交定单");
    EXPECT_EQ(Shown(c.StatusBarText(0)),
              "星海远征<>电信一区<>紫禁之巅   成交 3 笔 定单   统计交易额为：  49.75  元");
    // The query leaves no deal selected after filling the list.
    EXPECT_EQ(c.ListBoxCurrent(ListBox::定单), -1);
}

TEST(QueryLatestDeals, KeysWithoutCurrentItems) {
    auto h = ActionHarness::Serving(DealPage({}, "0"));
    h.controls.ListBoxAdd(ListBox::服1, "S1");  // an item, but none current: "-1"
    h.Run(app::present::QueryLatestDeals);
    // Boxes with no items give empty keys, while 服1, holding an item but none current, gives -1.
    EXPECT_EQ(h.targets().at(0),
              "/list/viewlastestdeallist.aspx?offerid=&ts=-1&bt=&gm=&ga=&gs=-1"
              "&raceid=-1&sort=-1&section=-1_-1&pg=1&ps=10000");
}

TEST(QueryLatestDeals, KeysThatWouldBreakTheRequestLineAreEscaped) {
    auto h = ActionHarness::Serving(DealPage({}, "0"));
    // A key holding spaces and a CR LF must be percent-escaped, so it stays one query value inside
    // the request line.
    Select(h.controls, ListBox::游戏名, ListBox::游戏名1, "g", "a b\r\nHost: evil");
    Select(h.controls, ListBox::服, ListBox::服1, "s", Gbk("一服"));
    h.Run(app::present::QueryLatestDeals);
    const std::string target = h.targets().at(0);
    EXPECT_NE(target.find("&gm=a%20b%0D%0AHost:%20evil&"), std::string::npos) << target;
    // Non-ASCII key bytes are escaped one by one, each as % and two upper-case hex digits.
    EXPECT_NE(target.find("&gs=%D2%BB%B7%FE&"), std::string::npos) << target;
}

TEST(QueryLatestDeals, Totals) {
    struct Case {
        const char* what;
        std::vector<std::string> amounts;
        std::string total;
    };
    // One amount per row, an empty one being a row without an amount. For example "" + 12.00 + 30
    // gives 42 and 1.5 + 2.25 gives 3.75: trailing zeros, and the point of a whole number, are
    // dropped from the total.
    const Case cases[] = {
        {"none, 12.00 and 30", {"", "12.00", "30"}, "42"},
        {"none and 12.50", {"", "12.50"}, "12.5"},
        {"1.5 and 2.25", {"1.5", "2.25"}, "3.75"},
        {"a whole number has no point", {"100.00", "50.00"}, "150"},
        {"full-width digits and a thousands separator", {"１２．５", "1,200"}, "13.5"},
        {"one piece", {"12.5"}, "12.5"},
    };
    for (const auto& c : cases) {
        std::vector<Deal> deals;
        for (const auto& a : c.amounts)
            deals.push_back({"t", "http://d/x", "p", a});
        auto h = ActionHarness::Serving(DealPage(deals, std::to_string(deals.size())));
        h.Run(app::present::QueryLatestDeals);
        EXPECT_EQ(Shown(h.controls.CaptionText(Caption::标签2)), "交易 " + c.total + "  元") << c.what;
        // A row without an amount still takes a row in 总合.
        EXPECT_EQ(h.controls.ListViewCount(ListView::总合), static_cast<int>(c.amounts.size())) << c.what;
    }
}

TEST(QueryLatestDeals, EmptyOrFailedPageSaysSo) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> respond;
        std::string status;
    };
    // No response bytes, a 500, and a 200 page without the list markers: each must give its own
    // status-bar reason.
    const Case cases[] = {
        {"nothing answers", [](const std::string&) { return std::string(); }, "查询失败：无法连接"},
        {"a server error", [](const std::string&) { return demo::LoopbackServer::Response("x", 500); },
         "查询失败：HTTP 状态 500"},
        {"a page without the deal list",
         [](const std::string&) { return demo::LoopbackServer::Response("<html>maintenance</html>"); },
         "查询失败：页面格式无法识别"},
    };
    for (const auto& c : cases) {
        ActionHarness h(c.respond);
        // Stale items go in first, so the checks show that a failed query clears the lists instead
        // of leaving the last result.
        h.controls.ListBoxAdd(ListBox::定单, "old");
        h.controls.ListViewInsert(ListView::总合, 0, "9");
        h.Run(app::present::QueryLatestDeals);
        EXPECT_TRUE(h.controls.Items(ListBox::定单).empty()) << c.what;
        EXPECT_TRUE(h.controls.Items(ListBox::定单1).empty()) << c.what;
        EXPECT_TRUE(h.controls.Items(ListBox::单价).empty()) << c.what;
        EXPECT_EQ(h.controls.ListViewCount(ListView::总合), 0) << c.what;
        // The captions keep their fixed words and leave the number blank.
        EXPECT_EQ(Shown(h.controls.CaptionText(Caption::标签1)), "成交  笔") << c.what;
        EXPECT_EQ(Shown(h.controls.CaptionText(Caption::标签2)), "交易   元") << c.what;
        EXPECT_EQ(Shown(h.controls.CaptionText(Caption::状态)), "查询失败") << c.what;
        EXPECT_EQ(Shown(h.controls.StatusBarText(0)), c.status) << c.what;
        // The analysis hears of it too, with the same reason.
        const analysis::SnapshotPtr snapshot = h.controls.lastDeals();
        ASSERT_TRUE(snapshot) << c.what;
        EXPECT_NE(snapshot->state, analysis::SnapshotState::Ok) << c.what;
        // The snapshot's failure text is the status bar's reason without the shared prefix, so the
        // two report the same reason.
        EXPECT_EQ("查询失败：" + Shown(snapshot->failure), c.status) << c.what;
        EXPECT_TRUE(snapshot->rows.empty()) << c.what;
    }
}

// Pages that hold no whole list are not empty lists for the analysis (and the command line):
// a list cut off before its end, an empty 204, a compressed body, a count no number is. The
// main window's lists and status line show them as they always have.
TEST(QueryLatestDeals, PagesWithoutAWholeListAreNotRecognised) {
    const std::string whole = DealPage({{"甲", "http://d/1", "1.50元/件", "3"}}, "1");
    // Everything up to the footer's div: the rows are there, but the list has no end marker.
    const std::string cut = whole.substr(0, whole.find("<div class=\"pagebox beta\">"));
    // A count of 21 nines. The snapshot's siteCount must stay within kMaxCountBytes however long
    // the page's count is.
    const std::string longCount = DealPage({{"甲", "http://d/1", "1.50元/件", "3"}}, std::string(21, '9'));
    const struct {
        const char* what;
        std::string response;
        const char* windowStatus;  // the status bar's start
    } kCases[] = {
        {"cut off before the list's end", demo::LoopbackServer::Response(cut), "星海远征"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", "查询失败：页面格式无法识别"},
        {"a gzip body",
         demo::LoopbackServer::Response(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + "\xff\x03", 200,
                                        "text/html", "Content-Encoding: gzip\r\n"),
         "查询失败：页面格式无法识别"},
        {"a count of 21 digits", demo::LoopbackServer::Response(longCount), "星海远征"},
    };
    for (const auto& c : kCases) {
        // The lambda captures the case by reference, and the harness lives only inside this
        // iteration.
        ActionHarness h([&](const std::string&) { return c.response; });
        Select(h.controls, ListBox::游戏名, ListBox::游戏名1, "星海远征", "G1");
        h.Run(app::present::QueryLatestDeals);
        const analysis::SnapshotPtr snapshot = h.controls.lastDeals();
        ASSERT_TRUE(snapshot) << c.what;
        EXPECT_EQ(snapshot->state, analysis::SnapshotState::NotRecognised) << c.what;
        EXPECT_EQ(Shown(snapshot->failure), "页面格式无法识别") << c.what;
        EXPECT_LE(snapshot->siteCount.size(), deals::kMaxCountBytes) << c.what;
        // Only the start of the status bar is checked. For a cut-off list or a long count the
        // window still shows a result beginning with the game name, while the other two cases show
        // the failure.
        EXPECT_TRUE(Shown(h.controls.StatusBarText(0)).starts_with(c.windowStatus))
            << c.what << ": " << Shown(h.controls.StatusBarText(0));
    }
}

// One row of the snapshot per index of the main window's lists, with pieces that lack some
// of their markers.
TEST(QueryLatestDeals, TheSnapshotRowsAreTheListsSideBySide) {
    // One row lacks a title and an amount, another a link and a price, and the last has a price in
    // another form. Each index of the three boxes must still pair with one snapshot row.
    auto h = ActionHarness::Serving(DealPage({{"甲", "http://d/1", "1.50元/件", "3"},
                                              {"", "http://d/2", "2元/件", ""},
                                              {"丙", "", "", "5.5"},
                                              {"丁", "http://d/4", "1元=52.00金", "10"}},
                                             "4"));
    auto& c = h.controls;
    Select(c, ListBox::游戏名, ListBox::游戏名1, "星海远征", "G1");
    Select(c, ListBox::区, ListBox::区1, "电信一区", "A1");
    Select(c, ListBox::类别, ListBox::类别1, "游戏币", "C1");
    h.Run(app::present::QueryLatestDeals);
    const analysis::SnapshotPtr snapshot = c.lastDeals();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->state, analysis::SnapshotState::Ok);
    ASSERT_EQ(snapshot->rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const int at = static_cast<int>(i);
        EXPECT_EQ(snapshot->rows[i].title, c.ListBoxItemText(ListBox::定单, at)) << i;
        EXPECT_EQ(snapshot->rows[i].link, c.ListBoxItemText(ListBox::定单1, at)) << i;
        EXPECT_EQ(snapshot->rows[i].unitPrice, c.ListBoxItemText(ListBox::单价, at)) << i;
    }
    // 总合 holds the amounts as the query inserts them: the first row, then the last back to the second.
    const std::vector<std::vector<Text>> amounts = c.Rows(ListView::总合);
    // Rows enter 总合 at position 1, so with four rows the view holds row 0 and then rows 3, 2 and
    // 1.
    const size_t order[] = {0, 3, 2, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(amounts[i][0], snapshot->rows[order[i]].amount) << i;
    EXPECT_EQ(Shown(c.CaptionText(Caption::标签2)), "交易 " + snapshot->total + "  元");
    EXPECT_EQ(snapshot->siteCount, "4");
    EXPECT_EQ(Shown(snapshot->game.name), "星海远征");
    EXPECT_EQ(snapshot->game.key, "G1");
    EXPECT_EQ(snapshot->server.key, "-1");  // no server selected
    EXPECT_EQ(Shown(snapshot->category.name), "游戏币");
}

TEST(QueryLatestDeals, TheValueNeedsNoControlsAndRowsComeAsTheyAreCut) {
    auto h = ActionHarness::Serving(
        DealPage({{"甲", "http://d/1", "1.50元/件", "3"}, {"乙", "http://d/2", "2元/件", "4"}}, "2"));
    // Records the callbacks in order: Arrived when the page arrives, then Cut once for each row as
    // it is cut.
    struct Seen final : deals::RowSink {
        void Arrived() override { events.push_back("arrived"); }
        void Cut(const analysis::DealRow& row) override { events.push_back(Shown(Text(row.title))); }
        std::vector<std::string> events;
    } seen;
    scrape::ScrapeWorkspace workspace;
    // Built directly, not read from controls: game and area have names and keys, server and
    // category only keys.
    const analysis::Market market{{Gbk("星海远征"), "G1"}, {Gbk("电信一区"), "A1"}, {{}, "S1"}, {{}, "C1"}};
    // Runs the query without any controls, through the harness's fetch bound to this workspace.
    const analysis::SnapshotPtr snapshot = deals::QueryLatestDeals(h.ReachWith(workspace), market, seen);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"arrived", "甲", "乙"}));
    EXPECT_EQ(snapshot->state, analysis::SnapshotState::Ok);
    EXPECT_EQ(snapshot->rows.size(), 2u);
    EXPECT_EQ(snapshot->siteCount, "2");
    // 3 + 4 gives "7", with no decimal point for a whole number.
    EXPECT_EQ(snapshot->total, "7");
    // The snapshot carries back the market it was asked for.
    EXPECT_TRUE(analysis::SameMarket(*snapshot, market));
    EXPECT_EQ(h.targets().size(), 1u);
    EXPECT_NE(h.targets()[0].find("gm=G1&ga=A1&gs=S1"), std::string::npos) << h.targets()[0];
}

TEST(QueryLatestDeals, MissingMarkersKeepTheListsAligned) {
    // Piece 1 holds only the header's rest; a deal without a link; one without a price.
    auto h = ActionHarness::Serving(
        Gbk("<li>成交时间</li>junk <b>no row</b> </div><div class=\"listmain\">"
            "<li>x\" target=\"_blank\">无链接</a></li><li class=\"orange\">5元</li>"
            " </div><div class=\"listmain\"><a href=\"/deal/9\" target=\"_blank\">相对</a></li>"
            "<div class=\"pagebox beta\">"));
    // The first piece, before any listmain marker, holds no deal yet still yields a row of empty
    // texts, so each list ends up with three entries.
    h.Run(app::present::QueryLatestDeals);
    auto& c = h.controls;
    EXPECT_EQ(Shown(c.Items(ListBox::定单)), (Strings{"", "无链接", "相对"}));
    // A relative link is kept as written; filling the list adds no host to it.
    EXPECT_EQ(c.Items(ListBox::定单1), (std::vector<Text>{"", "", "/deal/9"}));
    EXPECT_EQ(c.Items(ListBox::单价), (std::vector<Text>{"", "", ""}));
    // Trace: the first row's empty amount goes in, the second row's 5 at position 1 after it, then
    // the third row's empty amount at position 1 in front of the 5.
    EXPECT_EQ(c.Rows(ListView::总合), (std::vector<std::vector<Text>>{{""}, {""}, {"5"}}));
    EXPECT_EQ(Shown(c.CaptionText(Caption::标签2)), "交易 5  元");
}

TEST(QueryLatestDeals, AHashInAKeyStaysInsideTheQuery) {
    auto h = ActionHarness::Serving(DealPage({{"t", "http://d/1", "1元/件", "1"}}, "1"));
    auto& c = h.controls;
    Select(c, ListBox::游戏名, ListBox::游戏名1, "g", "G#1");
    Select(c, ListBox::区, ListBox::区1, "a", "A 1");
    Select(c, ListBox::服, ListBox::服1, "s", "#");
    Select(c, ListBox::类别, ListBox::类别1, "c", "C1");
    h.Run(app::present::QueryLatestDeals);
    // # and space become %23 and %20, so a # cannot end the query early.
    EXPECT_EQ(h.targets(),
              (Strings{"/list/viewlastestdeallist.aspx?offerid=&ts=-1&bt=C1&gm=G%231&ga=A%201&gs=%23"
                       "&raceid=-1&sort=-1&section=-1_-1&pg=1&ps=10000"}));
    EXPECT_EQ(Shown(c.CaptionText(Caption::状态)), "查询完毕！");
}

TEST(OpenSelectedDeal, OnlyWebPagesReachTheShell) {
    struct Case {
        Text link;
        Text opened;  // empty: refused
        std::string status;
    };
    // The first host is the listing host that root-relative links are completed with.
    const net::SiteHosts site{"list.example", "www.example"};
    const Case cases[] = {
        {"http://list.example/deal/1.shtml", "http://list.example/deal/1.shtml", "状态："},
        {"HTTPS://elsewhere/x", "HTTPS://elsewhere/x", "状态："},
        {"/deal/2.shtml", "http://list.example/deal/2.shtml", "状态："},
        // Scheme-relative: another host, not a path on the listing host.
        {"//img.example/deal/4.shtml", "http://img.example/deal/4.shtml", "状态："},
        {"http://list.example/deal.html#top", "http://list.example/deal.html#top", "状态："},
        {"javascript:alert(1)", "", "该定单的链接不是网页地址，未打开"},
        {"file:///etc/passwd", "", "该定单的链接不是网页地址，未打开"},
        {"C:\\Windows\\notepad.exe", "", "该定单的链接不是网页地址，未打开"},
        {"deal/3.shtml", "", "该定单的链接不是网页地址，未打开"},
        {"", "", "请先选择一个定单"},
    };
    for (const auto& c : cases) {
        fakes::MemoryControls controls;
        controls.ListBoxAdd(ListBox::定单1, c.link);
        controls.ListBoxSetCurrent(ListBox::定单1, 0);
        std::vector<Text> opened;
        app::present::OpenSelectedDeal(controls, site, [&](const Text& url) { opened.push_back(url); });
        // An empty expected URL means the opener must not be called at all.
        EXPECT_EQ(opened, c.opened.empty() ? std::vector<Text>{} : std::vector<Text>{c.opened}) << c.link;
        EXPECT_EQ(Shown(controls.StatusBarText(0)), c.status) << c.link;
    }
}

TEST(OpenUnsoldSearch, BuildsTheSearchUrl) {
    // The served page is empty because this action fetches nothing; the first run happens before
    // any selection.
    auto h = ActionHarness::Serving("");
    h.Run(app::present::OpenUnsoldSearch);
    Select(h.controls, ListBox::游戏名, ListBox::游戏名1, "g", "G1");
    Select(h.controls, ListBox::区, ListBox::区1, "a", "A1");
    Select(h.controls, ListBox::服, ListBox::服1, "s", "S1");  // the server is never used
    h.Run(app::present::OpenUnsoldSearch);
    const std::string base = "http://" + h.host();
    // With nothing selected the game key is empty, giving /search/-1.shtml and an empty ga. After
    // selection the game key is put before -1.shtml and ga is A1, while gs stays empty.
    EXPECT_EQ(h.opened(),
              (std::vector<Text>{
                  base + "/search/-1.shtml?ga=&gs=&cate=-1&basictype=20000&sort=MoneyAveragePrice_ASC",
                  base + "/search/G1-1.shtml?ga=A1&gs=&cate=-1&basictype=20000&sort=MoneyAveragePrice_ASC"}));
    EXPECT_TRUE(h.targets().empty()) << "nothing is fetched";
}

}  // namespace
}  // namespace tavro::testing

namespace tavro::testing {
namespace {

// Pages of other shapes hold the same deals: script before the list, filler columns and
// near-misses of every marker change nothing the cut gives, bar the links' tracking part.
TEST(MarketName, NamesKeysForMissingNamesAndNoServerAsAny) {
    using scrape::Gbk;
    // Every part is named, so the result is the four names joined by " / ".
    const analysis::Market named{
        {Gbk("星海远征"), "g"}, {Gbk("移动1区"), "a"}, {Gbk("沧浪亭1服"), "s"}, {Gbk("装备"), "c"}};
    EXPECT_EQ(deals::MarketName(named), Gbk("星海远征 / 移动1区 / 沧浪亭1服 / 装备"));
    // Missing names fall back to their keys. The server with key -1 shows the fixed any-server
    // text whatever its name, while the category with key -1 and no name shows -1 itself.
    const analysis::Market bare{{"", "g7"}, {"", "a1"}, {Gbk("任意"), "-1"}, {"", "-1"}};
    EXPECT_EQ(deals::MarketName(bare), Gbk("g7 / a1 / 不限 / -1"));
}

TEST(DealCut, EveryPageShapeGivesTheSameDeals) {
    const auto lean = demo::GeneratedDealPage(300, 11, "h", demo::PageShape::Lean);
    // The lean page's cut is the reference: ViewBetween over the deal section, then CutDealRows.
    const analysis::DealRows expected = deals::CutDealRows(scrape::ViewBetween(lean, deals::DealSection()));
    ASSERT_EQ(expected.size(), 300u);
    for (const demo::PageShape shape : {demo::PageShape::Heavy, demo::PageShape::Hostile}) {
        const auto page = demo::GeneratedDealPage(300, 11, "h", shape);
        EXPECT_GT(page.size(), lean.size());
        scrape::ScrapeWorkspace workspace;
        const analysis::DealRows rows =
            deals::CutDealSection(workspace, deals::LocateDealPage(page).list.value);
        ASSERT_EQ(rows.size(), expected.size()) << static_cast<int>(shape);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].title, expected[i].title) << i;
            EXPECT_EQ(rows[i].unitPrice, expected[i].unitPrice) << i;
            EXPECT_EQ(rows[i].amount, expected[i].amount) << i;
            // A link only needs to begin with the lean page's link, leaving room for a tracking
            // part added in the other shapes.
            EXPECT_TRUE(rows[i].link.starts_with(expected[i].link)) << i;
        }
        // The footer count must read 300 in these shapes too.
        EXPECT_EQ(deals::ViewSiteCount(page), "300");
    }
}

}  // namespace
}  // namespace tavro::testing
