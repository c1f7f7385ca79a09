#include "app/events.h"
#include "controls/buttons.h"

#include <array>

#include "app/present/present.h"
#include "controls/report.h"
#include "deals/deals.h"
#include "ranking/ranking.h"
#include "scrape/gbk.h"

namespace tavro::app {
namespace {

using controls::Button;
using controls::EditBox;
using controls::FollowCurrent;
using controls::ListBox;

using Handler = void (*)(EventContext&);

struct EventRow {
    Event event;
    Handler handle;
};

// The event table of the main window; no other event of any control is handled.
constexpr std::array<EventRow, static_cast<size_t>(Event::Count)> kEvents{{
    {Event::Created,
     [](EventContext& e) {
         // The ranking waits for hot games, and the games start loading.
         e.controls.SetEnabled(Button::按钮2, false);
         e.start(Action::LoadGameList);
     }},
    {Event::GameSelected, [](EventContext& e) { e.start(Action::LoadAreasAndCategories); }},
    {Event::AreaSelected,
     [](EventContext& e) {
         FollowCurrent(e.controls, ListBox::区1, ListBox::区);
         e.start(Action::LoadServers);
     }},
    {Event::ServerSelected, [](EventContext& e) { FollowCurrent(e.controls, ListBox::服1, ListBox::服); }},
    {Event::CategorySelected,
     [](EventContext& e) { FollowCurrent(e.controls, ListBox::类别1, ListBox::类别); }},
    {Event::QueryClicked, [](EventContext& e) { e.start(Action::QueryLatestDeals); }},
    {Event::UnsoldClicked, [](EventContext& e) { e.start(Action::OpenUnsoldSearch); }},
    {Event::SearchClicked, [](EventContext& e) { SearchGame(e.controls); }},
    {Event::DealSelected,
     [](EventContext& e) {
         FollowCurrent(e.controls, ListBox::定单1, ListBox::定单);
         FollowCurrent(e.controls, ListBox::单价, ListBox::定单);
     }},
    // Only 定单 follows: "查看该定单" keeps opening the deal last selected in 定单 itself.
    {Event::PriceSelected, [](EventContext& e) { FollowCurrent(e.controls, ListBox::定单, ListBox::单价); }},
    {Event::ViewDealChosen,
     [](EventContext& e) { present::OpenSelectedDeal(e.controls, e.site, e.openInBrowser); }},
    {Event::AnalysisChosen,
     [](EventContext& e) {
         if (e.openAnalysis) e.openAnalysis();
     }},
    {Event::CopyLinkChosen,
     [](EventContext& e) {
         const scrape::Text link = controls::CurrentText(e.controls, ListBox::定单1);
         if (link.empty()) {
             e.controls.StatusBarSetText(controls::kStatusPart, present::NoDealSelected());
             return;
         }
         // The address a browser would open, when the link is one; otherwise the link as it stands.
         if (e.copyText) e.copyText(deals::ResolveDealLink(link, e.site).value_or(link));
         // A copy shows nothing by itself: the status bar confirms it.
         e.controls.StatusBarSetText(controls::kStatusPart, scrape::Gbk("已复制链接"));
     }},
    {Event::HotButtonClicked,
     [](EventContext& e) {
         e.start(Action::LoadHotGames);
         e.controls.SetEnabled(Button::按钮2, true);  // at once, not when the load ends
     }},
    {Event::RankButtonClicked,
     [](EventContext& e) {
         present::PrepareRanking(e.controls);
         e.start(Action::RankHotGames);
         e.controls.SetEnabled(Button::按钮1, false);
     }},
    {Event::HotGameSelected,
     [](EventContext& e) {
         FollowCurrent(e.controls, ListBox::热门游戏列表1, ListBox::热门游戏列表);
         FollowCurrent(e.controls, ListBox::全局统计, ListBox::热门游戏列表);
     }},
    {Event::HotTotalSelected,
     [](EventContext& e) { FollowCurrent(e.controls, ListBox::热门游戏列表, ListBox::全局统计); }},
}};

constexpr bool RowsInEnumOrder() {
    for (size_t i = 0; i < kEvents.size(); ++i) {
        if (static_cast<size_t>(kEvents[i].event) != i) return false;
    }
    return true;
}
static_assert(RowsInEnumOrder(), "one row per event, in the order of the enum");

}  // namespace

void Handle(Event event, EventContext& context) {
    kEvents[static_cast<size_t>(event)].handle(context);
}

void SearchGame(controls::Controls& c) {
    static const scrape::Text kSearching = scrape::Gbk("当前正在检索   ");
    const int found = c.ListBoxSelectByText(ListBox::游戏名, c.EditText(EditBox::游戏全名搜索));
    c.StatusBarSetText(controls::kStatusPart,
                       scrape::ConcatText(kSearching, c.ListBoxItemText(ListBox::游戏名, found)));
}

}  // namespace tavro::app
