// The window's rules without a window: the event table against the in-memory controls.

#include <gtest/gtest.h>

#include <thread>

#include "app/action_runner.h"
#include "app/events.h"
#include "controls/buttons.h"
#include "demo/site/demo_site.h"
#include "scrape/gbk.h"
#include "tests/fakes/memory_controls.h"

namespace tavro::app {
namespace {

using controls::Button;
using controls::EditBox;
using controls::ListBox;
using controls::ListView;
using scrape::Gbk;
using scrape::Text;
using namespace std::chrono_literals;

// Gathers what the handlers do through the context: the actions started, the URLs opened, the
// texts copied and how often the analysis was opened, all around in-memory controls.
struct Recorded {
    fakes::MemoryControls controls;
    std::vector<Action> started;
    std::vector<Text> opened;
    std::vector<Text> copied;
    int analysisOpened = 0;
    // controls is declared before context, so it exists when the context takes a reference to it.
    // Each callback captures this, so the callbacks refer to this object and not to any copy of
    // it.
    EventContext context{controls,
                         [this](Action a) { started.push_back(a); },
                         {"list.example", "www.example"},
                         [this](const Text& url) { opened.push_back(url); },
                         [this] { ++analysisOpened; },
                         [this](const Text& text) { copied.push_back(text); }};

    // Adds count one-letter items a, b, c, ..., so each index has its own text.
    void Fill(ListBox box, int count) {
        for (int i = 0; i < count; ++i)
            controls.ListBoxAdd(box, std::string(1, static_cast<char>('a' + i)));
    }
};

TEST(Events, TwinsFollowAndActionsStart) {
    struct Case {
        Event event;
        ListBox from;
        std::vector<ListBox> followers;  // take `from`'s current item, in this order
        std::vector<ListBox> unmoved;
        std::vector<Action> started;
    };
    // Each row holds the event, the box whose current item is set to 3, the boxes that must take
    // that index, those that must stay unselected, and the actions that must start.
    const Case cases[] = {
        {Event::GameSelected, ListBox::游戏名, {}, {ListBox::游戏名1}, {Action::LoadAreasAndCategories}},
        {Event::AreaSelected, ListBox::区, {ListBox::区1}, {}, {Action::LoadServers}},
        {Event::ServerSelected, ListBox::服, {ListBox::服1}, {}, {}},
        {Event::CategorySelected, ListBox::类别, {ListBox::类别1}, {}, {}},
        {Event::DealSelected, ListBox::定单, {ListBox::定单1, ListBox::单价}, {}, {}},
        {Event::PriceSelected, ListBox::单价, {ListBox::定单}, {ListBox::定单1}, {}},
        {Event::HotGameSelected, ListBox::热门游戏列表, {ListBox::热门游戏列表1, ListBox::全局统计}, {}, {}},
        {Event::HotTotalSelected, ListBox::全局统计, {ListBox::热门游戏列表}, {ListBox::热门游戏列表1}, {}},
    };
    for (const Case& c : cases) {
        Recorded r;
        // Every list box gets four items, so a box the handler moves by mistake shows up as a
        // current index other than none.
        for (const ListBox box : controls::AllOf<ListBox>())
            r.Fill(box, 4);
        // 区1 shorter than 区: its last item becomes current.
        if (c.from == ListBox::区) {
            r.controls.ListBoxClear(ListBox::区1);
            r.Fill(ListBox::区1, 2);
        }
        r.controls.ListBoxSetCurrent(c.from, 3);
        Handle(c.event, r.context);
        const std::string name(controls::NameOf(c.from));
        for (const ListBox f : c.followers)
            EXPECT_EQ(r.controls.ListBoxCurrent(f), std::min(3, r.controls.ListBoxCount(f) - 1)) << name;
        for (const ListBox u : c.unmoved)
            EXPECT_EQ(r.controls.ListBoxCurrent(u), controls::kNoItem) << name;
        EXPECT_EQ(r.started, c.started) << name;
    }
}

TEST(Events, ButtonsAndTheRankingClick) {
    Recorded r;
    // Creation disables 按钮2 and starts loading the game list.
    Handle(Event::Created, r.context);
    EXPECT_FALSE(r.controls.IsEnabled(Button::按钮2));
    EXPECT_EQ(r.started, std::vector<Action>{Action::LoadGameList});

    Handle(Event::HotButtonClicked, r.context);
    EXPECT_TRUE(r.controls.IsEnabled(Button::按钮2));  // at once, not when the load ends

    r.Fill(ListBox::全局统计, 2);
    r.controls.ListViewInsert(ListView::全局统计交易额, controls::kAppend, "old");
    // The ranking click disables 按钮1 and both hot-game lists, keeps 按钮2 enabled, and clears 全局统计
    // and the table before starting RankHotGames.
    Handle(Event::RankButtonClicked, r.context);
    EXPECT_FALSE(r.controls.IsEnabled(Button::按钮1));
    EXPECT_TRUE(r.controls.IsEnabled(Button::按钮2));
    EXPECT_FALSE(r.controls.IsEnabled(ListBox::热门游戏列表));
    EXPECT_FALSE(r.controls.IsEnabled(ListBox::全局统计));
    EXPECT_EQ(r.controls.ListBoxCount(ListBox::全局统计), 0);
    EXPECT_EQ(r.controls.ListViewCount(ListView::全局统计交易额), 0);
    EXPECT_EQ(r.started.back(), Action::RankHotGames);
}

TEST(Events, SearchGameAndTheDealMenu) {
    Recorded r;
    for (const char* name : {"Alpha", "dragon 甲", "Dragon 乙"})
        r.controls.ListBoxAdd(ListBox::游戏名, Gbk(name));
    r.controls.SetEditText(EditBox::游戏全名搜索, "DRAG");
    // The edit text selects the first item beginning with it, in any ASCII case, and the status
    // bar names the game found.
    Handle(Event::SearchClicked, r.context);
    EXPECT_EQ(r.controls.ListBoxCurrent(ListBox::游戏名), 1);
    EXPECT_EQ(r.controls.StatusBarText(0), Gbk("当前正在检索   dragon 甲"));
    EXPECT_TRUE(r.started.empty());  // the search loads nothing

    // A scheme-relative link is completed with http: both when it is opened and when it is copied.
    r.controls.ListBoxAdd(ListBox::定单1, "//img.example/d.html#top");
    r.controls.ListBoxSetCurrent(ListBox::定单1, 0);
    Handle(Event::ViewDealChosen, r.context);
    EXPECT_EQ(r.opened, std::vector<Text>{"http://img.example/d.html#top"});
    Handle(Event::CopyLinkChosen, r.context);
    EXPECT_EQ(r.copied, std::vector<Text>{"http://img.example/d.html#top"});
    EXPECT_EQ(r.controls.StatusBarText(0), Gbk("已复制链接"));
    Handle(Event::AnalysisChosen, r.context);
    EXPECT_EQ(r.analysisOpened, 1);

    // With no current link, copying does nothing and the status bar asks for a selection.
    r.controls.ListBoxSetCurrent(ListBox::定单1, controls::kNoItem);
    Handle(Event::CopyLinkChosen, r.context);
    EXPECT_EQ(r.copied.size(), 1u);  // nothing selected, nothing copied
    EXPECT_EQ(r.controls.StatusBarText(0), Gbk("请先选择一个定单"));
}

// The ranking clicked while the hot games still load: the load fills the table with bare
// names after the click cleared it, so the ranking must start from a fresh table in its turn.
TEST(Events, RankingClickedWhileTheHotGamesLoad) {
    std::unique_ptr<demo::DemoSite> site;
    // The handler reads `site` only when a request arrives, so the site can be built after the
    // server whose host it needs.
    demo::LoopbackServer listing(
        [&site](const demo::HttpRequestSeen& r, demo::Connection& c) { site->Handler()(r, c); });
    site = std::make_unique<demo::DemoSite>(listing.host());
    // Delays every answer from the home host by 200 ms, so the ranking click lands while the hot
    // games still load.
    demo::LoopbackServer slowHome([&site](const demo::HttpRequestSeen& r, demo::Connection& c) {
        std::this_thread::sleep_for(200ms);
        site->Handler()(r, c);
    });
    fakes::MemoryControls memory;
    ActionHost host;
    host.site = {listing.host(), slowHome.host()};
    host.makeControls = [&memory](const RunToken&) {
        // Aliasing constructor with an empty owner: the pointer refers to `memory` but owns
        // nothing, so the runner never deletes the test's controls.
        return std::shared_ptr<controls::Controls>(std::shared_ptr<controls::Controls>(), &memory);
    };
    ActionRunner runner(std::move(host));
    // Actions go to the real runner; the other callbacks are left empty.
    EventContext events{memory, [&runner](Action a) { runner.Start(a); }, {}, {}, {}, {}};

    Handle(Event::HotButtonClicked, events);
    Handle(Event::RankButtonClicked, events);
    // Waits until both started actions have finished before the lists are read.
    runner.WaitIdle();

    const int hot = demo::DemoSite::kHotGameCount;
    const auto rows = memory.Rows(ListView::全局统计交易额);
    ASSERT_EQ(rows.size(), static_cast<size_t>(hot));
    EXPECT_EQ(memory.ListBoxCount(ListBox::全局统计), hot);
    for (int i = 0; i < hot; ++i) {
        EXPECT_EQ(rows[static_cast<size_t>(i)][0], memory.ListBoxItemText(ListBox::热门游戏列表, i)) << i;
        ASSERT_EQ(rows[static_cast<size_t>(i)].size(), 2u) << i;
        EXPECT_EQ(rows[static_cast<size_t>(i)][1], memory.ListBoxItemText(ListBox::全局统计, i)) << i;
        // Only the hot game the demo site fails on has an empty second column.
        EXPECT_EQ(rows[static_cast<size_t>(i)][1].empty(), i == demo::DemoSite::kFailingHotGame) << i;
    }
    // 按钮1 is enabled again once the ranking has finished.
    EXPECT_TRUE(memory.IsEnabled(Button::按钮1));
}

}  // namespace
}  // namespace tavro::app
