#include "ranking/ranking.h"
#include "app/present/present.h"
#include "controls/buttons.h"
#include "deals/deal_list.h"

namespace tavro::app::present {
namespace {

using controls::Button;
using controls::EditBox;
using controls::ListBox;
using controls::ListView;

std::vector<scrape::Text> Items(controls::Controls& c, ListBox box) {
    std::vector<scrape::Text> items;
    for (int i = 0; i < c.ListBoxCount(box); ++i)
        items.push_back(c.ListBoxItemText(box, i));
    return items;
}

// Each game's amounts go through the scratch list as the design's walk puts them there; each
// total goes beside its name, and the selections step along the hot lists.
class RankingShown final : public ranking::RankingSink {
  public:
    explicit RankingShown(controls::Controls& controls) : c_(controls) {}
    void Status(const scrape::Text& line) override { c_.StatusBarSetText(controls::kStatusPart, line); }
    void Cut(const analysis::DealRows& rows) override {
        c_.ListViewClear(ListView::超级列表框1);
        for (const analysis::DealRow& row : rows) {
            c_.ListViewInsert(ListView::超级列表框1, deals::kAmountPosition, row.amount);
            c_.ProcessPendingEvents();
        }
    }
    void Ranked(const analysis::RankedGame& game) override {
        c_.ListBoxAdd(ListBox::全局统计, game.total);
        c_.ListViewInsert(ListView::全局统计交易额, controls::kAppend, game.name);
        c_.ListViewSetItemText(ListView::全局统计交易额, c_.ListViewCount(ListView::全局统计交易额) - 1, 1,
                               game.total);
    }
    void Next() override {
        c_.ListBoxSetCurrent(ListBox::热门游戏列表1, c_.ListBoxCurrent(ListBox::热门游戏列表1) + 1);
        c_.ListBoxSetCurrent(ListBox::热门游戏列表, c_.ListBoxCurrent(ListBox::热门游戏列表) + 1);
    }

  private:
    controls::Controls& c_;
};

}  // namespace

void PrepareRanking(controls::Controls& c) {
    c.SetEnabled(ListBox::热门游戏列表, false);
    c.SetEnabled(ListBox::全局统计, false);
    c.ListBoxClear(ListBox::全局统计);
    c.ListViewClear(ListView::全局统计交易额);
    c.ListBoxSetCurrent(ListBox::热门游戏列表, 0);
    c.ListBoxSetCurrent(ListBox::热门游戏列表1, 0);
}

analysis::RankingPtr ShowRanking(controls::ActionContext& context) {
    auto& c = context.controls;
    // The click prepared the table already; a hot-games load that ran between the click and
    // this run's turn has refilled it with bare names since, so it is prepared once more.
    PrepareRanking(c);
    const ranking::RankingInput input{Items(c, ListBox::热门游戏列表), Items(c, ListBox::热门游戏列表1),
                                      [&c] { return scrape::ToNumber(c.EditText(EditBox::统计游戏)); }};
    RankingShown shown(c);
    const analysis::RankingPtr ranking =
        ranking::RankHotGames({context.site, context.fetch, context.workspace}, input, shown, context.stale);
    c.Publish(ranking);
    c.SetEnabled(ListBox::热门游戏列表, true);
    c.SetEnabled(ListBox::全局统计, true);
    c.SetEnabled(Button::按钮1, true);
    return ranking;
}

void RankHotGames(controls::ActionContext& context) {
    ShowRanking(context);
}

}  // namespace tavro::app::present
