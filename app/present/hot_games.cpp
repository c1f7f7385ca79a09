/*
 * Fills the hot-games controls from the home page. ShowHotGames passes a HotGamesShown sink to
 * ranking::LoadHotGames, which feeds it names and keys as it reads the page. Afterwards the game
 * count goes into 统计游戏, both hot lists select their first row, and a fetch failure is reported.
 * LoadHotGames does the same and drops the result.
 */
#include "ranking/hot_games.h"
#include "app/present/present.h"
#include "controls/report.h"
#include "scrape/gbk.h"

namespace tavro::app::present {
namespace {

using controls::ListBox;
using controls::ListView;

// Names go to the visible list and, one row each, to the turnover table; keys to the hidden twin.
class HotGamesShown final : public ranking::HotGameSink {
  public:
    explicit HotGamesShown(controls::Controls& controls) : c_(controls) {}
    // Both the table and the visible list are emptied together, so each name's row in the table
    // lines up with its entry in the list.
    void NamesBegin() override {
        c_.ListViewClear(ListView::全局统计交易额);
        c_.ListBoxClear(ListBox::热门游戏列表);
    }
    void Name(std::string_view name) override {
        c_.ListBoxAdd(ListBox::热门游戏列表, name);
        c_.ListViewInsert(ListView::全局统计交易额, controls::kAppend, name);
    }
    void KeysBegin() override { c_.ListBoxClear(ListBox::热门游戏列表1); }
    void Key(std::string_view key) override { c_.ListBoxAdd(ListBox::热门游戏列表1, key); }
    // Lets the window handle pending events between steps of the load.
    void Step() override { c_.ProcessPendingEvents(); }

  private:
    controls::Controls& c_;
};

}  // namespace

void LoadHotGames(controls::ActionContext& context) {
    ShowHotGames(context);
}

ranking::HotGames ShowHotGames(controls::ActionContext& context) {
    static const scrape::Text kWhat = scrape::Gbk("热门游戏加载");
    auto& c = context.controls;
    HotGamesShown shown(c);
    const ranking::HotGames hot =
        ranking::LoadHotGames({context.site, context.fetch, context.workspace}, shown);
    // The count comes from the names the load returned, so it is 0 when no names were read.
    c.SetEditText(controls::EditBox::统计游戏, scrape::NumberToText(static_cast<int>(hot.names.size())));
    c.ListBoxSetCurrent(ListBox::热门游戏列表, 0);
    c.ListBoxSetCurrent(ListBox::热门游戏列表1, 0);
    // Only a failed fetch is reported; any other state leaves the lists as they were filled.
    if (hot.state == ranking::HotGames::State::FetchFailed) controls::ReportFailure(c, kWhat, hot.failure);
    return hot;
}

}  // namespace tavro::app::present
