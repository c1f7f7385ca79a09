/*
 * Checks how the catalogue actions cut game, area, category and server options out of served pages
 * and fill the paired list boxes: one holds the names shown, the other the keys. Each test builds
 * a harness that answers with a canned page or a failure and seeds the controls with old items or
 * a current choice. It then runs one action and compares the lists, the status bar text and the
 * request targets the harness recorded. A recording sink checks the catalogue call directly,
 * matching the events it hears against the option list it returns.
 */
#include <gtest/gtest.h>

#include "action_harness.h"
#include "app/present/present.h"
#include "catalogue/catalogue.h"

namespace tavro::testing {
namespace {

using controls::ListBox;
using demo::LoopbackServer;
using Strings = std::vector<std::string>;

// A game selector in the site's shape, with `options` between its placeholder and the next
// selector's placeholder.
std::string GamePage(const std::string& options) {
    // The closing placeholder option after `options` lets a case decide whether its options end in
    // their own </select> before it; the edge cases below depend on that difference.
    return Gbk("<select id=\"g\"><option value=\"-1\">请选择</option>" + options +
               "<option selected=\"selected\" value=\"-1\">请选择</option></select>");
}

TEST(LoadGameList, CutsOneNameAndKeyPerOption) {
    auto h = ActionHarness::Serving(
        GamePage("<option value=\"k1\">星海远征</option><option value=\"k2\">A>B</option>"
                 "<option value=\"k3\">龙城</b>传说</option></select>"));
    h.Run(app::present::LoadGameList);
    // A ">" inside a name does no harm; a "</" inside one cuts it short.
    EXPECT_EQ(Shown(h.controls.Items(ListBox::游戏名)), (Strings{"星海远征", "A>B", "龙城"}));
    // Keys fill the 游戏名1 box in the same order as the names, so index i of one box pairs with
    // index i of the other.
    EXPECT_EQ(h.controls.Items(ListBox::游戏名1), (std::vector<Text>{"k1", "k2", "k3"}));
    // Exactly one request is made, and its target is compared whole, query string included.
    EXPECT_EQ(
        h.targets(),
        (Strings{
            "/list/"
            "viewlastestdeallist.aspx?offerid=&ts=-1&bt=-1&gm=20c8bbc1b9794fc98bd96859624d4769&ga=&gs="}));
    // The freshly filled list has no current item, shown as index -1.
    EXPECT_EQ(h.controls.ListBoxCurrent(ListBox::游戏名), -1);
    EXPECT_EQ(h.lastWorkspace->pieceIndex, 4);
}

TEST(LoadGameList, EdgesOfTheOptions) {
    struct Case {
        const char* what;
        std::string options;
        Strings names;
        std::vector<Text> keys;
    };
    const Case cases[] = {
        {"a section ending with the last option loses it",
         "<option value=\"k1\">甲</option><option value=\"k2\">乙</option>",
         {"甲"},
         {"k1"}},
        {"another attribute before value: name kept, key empty",
         "<option selected=\"selected\" value=\"k1\">甲</option><option value=\"k2\">乙</option></select>",
         {"甲", "乙"},
         {"", "k2"}},
        {"no options", "</select>", {}, {}},
    };
    for (const auto& c : cases) {
        auto h = ActionHarness::Serving(GamePage(c.options));
        // The old item seeded here is absent from every expected list, which shows the action
        // replaces the list rather than appending to it.
        h.controls.ListBoxAdd(ListBox::游戏名, "old");
        h.Run(app::present::LoadGameList);
        EXPECT_EQ(Shown(h.controls.Items(ListBox::游戏名)), c.names) << c.what;
        EXPECT_EQ(h.controls.Items(ListBox::游戏名1), c.keys) << c.what;
    }
}

TEST(LoadGameList, UnreachableSiteEmptiesTheListsAndSaysWhy) {
    auto h = ActionHarness([](const std::string&) { return std::string(); });  // closes without answering
    h.controls.ListBoxAdd(ListBox::游戏名, "old");
    h.controls.ListBoxAdd(ListBox::游戏名1, "old");
    h.Run(app::present::LoadGameList);
    EXPECT_TRUE(h.controls.Items(ListBox::游戏名).empty());
    EXPECT_TRUE(h.controls.Items(ListBox::游戏名1).empty());
    // The prefix names which list failed; the reason after the colon comes from the failed
    // connection.
    EXPECT_EQ(Shown(h.controls.StatusBarText(0)), "游戏列表加载失败：无法连接");
}

TEST(LoadGameList, ServerErrorIsNamed) {
    // A 500 reply that has a body is reported by its status code, not by its body.
    auto h = ActionHarness([](const std::string&) { return LoopbackServer::Response("oops", 500); });
    h.Run(app::present::LoadGameList);
    EXPECT_EQ(Shown(h.controls.StatusBarText(0)), "游戏列表加载失败：HTTP 状态 500");
}

// What a front end is told while a list is cut, one line an event.
class Recorder final : public catalogue::OptionSink {
  public:
    // Lists are recorded by their enum's integer value; list 0 in the expectations below is the
    // one LoadGameList reports.
    void Begin(catalogue::List list) override { events.push_back("begin " + std::to_string(int(list))); }
    void Found(catalogue::List list, std::string_view name, std::string_view key) override {
        events.push_back(std::to_string(int(list)) + " " + Shown(Text(name)) + "=" + std::string(key));
    }
    // In the loaded case one step follows each Found, so the step count equals the option count.
    void Step() override { events.push_back("step"); }
    Strings events;
};

// Three outcomes are covered: a page with options, an HTTP failure, and a page without a game
// selector, each with its state, failure text and events.
TEST(CatalogueValues, OptionsComeAsCutAndTheListSaysHowThePageWent) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> respond;
        catalogue::ListState state;
        std::string failure;
        Strings events;
    };
    const Case cases[] = {
        {"loaded",
         [](const std::string&) {
             return LoopbackServer::Response(
                 GamePage("<option value=\"k1\">甲</option><option value=\"k2\">乙</option></select>"));
         },
         catalogue::ListState::Loaded,
         "",
         {"begin 0", "0 甲=k1", "step", "0 乙=k2", "step"}},
        {"fetch failed",
         [](const std::string&) { return LoopbackServer::Response("oops", 500); },
         catalogue::ListState::FetchFailed,
         "HTTP 状态 500",
         {"begin 0"}},
        {"no list on the page",
         [](const std::string&) { return LoopbackServer::Response(Gbk("<html>维护中</html>")); },
         catalogue::ListState::NotRecognised,
         "页面格式无法识别",
         {"begin 0"}},
    };
    for (const Case& c : cases) {
        ActionHarness h(c.respond);
        scrape::ScrapeWorkspace workspace;
        Recorder recorder;
        // The returned value and the recorded events come from the same call, so they can be
        // checked against each other below.
        const catalogue::OptionList games = catalogue::LoadGameList(h.ReachWith(workspace), recorder);
        // In both failure cases the sink hears Begin and nothing more.
        EXPECT_EQ(games.state, c.state) << c.what;
        EXPECT_EQ(Shown(games.failure), c.failure) << c.what;
        EXPECT_EQ(recorder.events, c.events) << c.what;
        // The value holds what the sink was told, and nothing is read back from a list.
        EXPECT_EQ(games.options.size(), std::count(c.events.begin(), c.events.end(), "step")) << c.what;
    }
}

// Builds a page with the game, area, empty server and category selectors in that order, ending at
// the area name span. Area options follow a selected placeholder, and categories follow a 不限
// option.
std::string AreaAndCategoryPage(const std::string& areas, const std::string& categories) {
    return Gbk(
        "<select id=\"g\"><option value=\"-1\">请选择</option><option value=\"g1\">甲</option></select>"
        "<select id=\"a\"><option selected=\"selected\" value=\"-1\">请选择</option>" +
        areas +
        "</select> <select name=\"grlwbt$ddlGameServers\" id=\"grlwbt_ddlGameServers\"></select>"
        "<select id=\"t\"><option value=\"-1\">不限</option>" +
        categories + "</select> <span id=\"grlwbt_divSelectedGameAreaName\"></span>");
}

TEST(LoadAreasAndCategories, FillsBothPairsAndEmptiesTheServers) {
    auto h = ActionHarness::Serving(
        AreaAndCategoryPage("<option value=\"a1\">电信一区</option><option value=\"a2\">电信二区</option>"
                            "<option value=\"a3\">网通一区</option><option value=\"a4\">网通二区</option>",
                            "<option value=\"c1\">游戏币</option><option value=\"c2\">装备</option><option "
                            "value=\"c3\">账号</option>"));
    auto& c = h.controls;
    c.ListBoxAdd(ListBox::游戏名, "x");
    c.ListBoxAdd(ListBox::游戏名, "y");
    c.ListBoxAdd(ListBox::游戏名1, "kx");
    c.ListBoxAdd(ListBox::游戏名1, "key y");
    c.ListBoxSetCurrent(ListBox::游戏名, 1);
    c.ListBoxAdd(ListBox::服, "old server");
    c.ListBoxAdd(ListBox::服1, "s");
    h.Run(app::present::LoadAreasAndCategories);

    // The current game index 1 is mirrored into the key box, and its key "key y" is sent
    // URL-encoded as key%20y in the target below.
    EXPECT_EQ(c.ListBoxCurrent(ListBox::游戏名1), 1);
    EXPECT_EQ(h.targets(),
              (Strings{"/list/viewlastestdeallist.aspx?offerid=&ts=-1&bt=-1&gm=key%20y&ga=&gs="}));
    EXPECT_EQ(Shown(c.Items(ListBox::区)), (Strings{"电信一区", "电信二区", "网通一区", "网通二区"}));
    EXPECT_EQ(c.Items(ListBox::区1), (std::vector<Text>{"a1", "a2", "a3", "a4"}));
    EXPECT_EQ(Shown(c.Items(ListBox::类别)), (Strings{"游戏币", "装备", "账号"}));
    EXPECT_EQ(c.Items(ListBox::类别1), (std::vector<Text>{"c1", "c2", "c3"}));
    // The server items seeded above are gone afterwards, even though this page's server selector
    // has no options to put in their place.
    EXPECT_TRUE(c.Items(ListBox::服).empty());
    EXPECT_TRUE(c.Items(ListBox::服1).empty());
}

TEST(LoadAreasAndCategories, TheTwoSectionsAreCutIndependently) {
    // The page has no area selector and only a fragment of the category one, from 不限</option> up
    // to the span. The area list stays empty while the category key c1 is still found, so one
    // missing section does not stop the other.
    auto h =
        ActionHarness::Serving(Gbk("<x>不限</option><option value=\"c1\">装备</option></select> "
                                   "<span id=\"grlwbt_divSelectedGameAreaName\">"));
    h.Run(app::present::LoadAreasAndCategories);
    EXPECT_TRUE(h.controls.Items(ListBox::区).empty());
    EXPECT_EQ(h.controls.Items(ListBox::类别1), (std::vector<Text>{"c1"}));
    EXPECT_TRUE(h.targets().at(0).find("&gm=&ga=&gs=") != std::string::npos) << "no game current: empty key";
}

// Server options follow a selected -1 placeholder, closed by </select> and followed by the game id
// input.
std::string ServerPage(const std::string& options) {
    return Gbk(
        "<select name=\"grlwbt$ddlGameServers\" id=\"grlwbt_ddlGameServers\">"
        "<option selected=\"selected\" value=\"-1\">请选择</option>" +
        options + "</select>\n<input name=\"grlwbt$txtGameId\" />");
}

TEST(LoadServers, FillsTheServerPair) {
    std::string options;
    for (int i = 1; i <= 5; ++i)
        options += "<option value=\"s" + std::to_string(i) + "\">" + std::to_string(i) + "服</option>";
    // The newline after the last option keeps all five servers; the edge case below shows the last
    // option dropped when the options run straight into </select>.
    auto h = ActionHarness::Serving(ServerPage(options + "\n"));
    auto& c = h.controls;
    c.ListBoxAdd(ListBox::游戏名, "g");
    c.ListBoxAdd(ListBox::游戏名1, "G1");
    c.ListBoxSetCurrent(ListBox::游戏名, 0);
    c.ListBoxAdd(ListBox::区1, "A1");
    c.ListBoxSetCurrent(ListBox::区1, 0);
    h.Run(app::present::LoadServers);
    EXPECT_EQ(Shown(c.Items(ListBox::服)), (Strings{"1服", "2服", "3服", "4服", "5服"}));
    EXPECT_EQ(c.Items(ListBox::服1), (std::vector<Text>{"s1", "s2", "s3", "s4", "s5"}));
    // No category current: nothing between "&bt=" and "&gm=".
    EXPECT_EQ(h.targets(), (Strings{"/list/viewlastestdeallist.aspx?offerid=&ts=-1&bt=&gm=G1&ga=A1"
                                    "&gs=-1&raceid=-1&sort=-1&section=-1_-1&pg=1&ps=10000"}));
}

TEST(LoadServers, EdgesOfTheOptions) {
    struct Case {
        const char* what;
        std::string options;
        Strings names;
        std::vector<Text> keys;
    };
    const Case cases[] = {
        {"options up to </select> lose the last",
         "<option value=\"s1\">甲</option><option value=\"s2\">乙</option>",
         {"甲"},
         {"s1"}},
        {"another attribute before value",
         "<option selected=\"selected\" value=\"s1\">甲</option>\n",
         {"甲"},
         {""}},
    };
    for (const auto& c : cases) {
        auto h = ActionHarness::Serving(ServerPage(c.options));
        // As with the game list, the seeded "old" item must not survive, so each expected list
        // holds only what the page offered.
        h.controls.ListBoxAdd(ListBox::服, "old");
        h.Run(app::present::LoadServers);
        EXPECT_EQ(Shown(h.controls.Items(ListBox::服)), c.names) << c.what;
        EXPECT_EQ(h.controls.Items(ListBox::服1), c.keys) << c.what;
    }
}

}  // namespace
}  // namespace tavro::testing
