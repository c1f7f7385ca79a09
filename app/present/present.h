#pragma once

// The main window's presenters: each runs an action for the window, reading the selection
// from the lists and turning what the action hands over (options, rows, the final value) into
// the design's control operations, in the design's order and steps.

#include "controls/action_context.h"
#include "ranking/hot_games.h"

namespace tavro::app::present {

// The games into 游戏名 / 游戏名1, once at start.
void LoadGameList(controls::ActionContext& context);
// The selected game's areas into 区 / 区1 and item categories into 类别 / 类别1; empties 服 / 服1.
void LoadAreasAndCategories(controls::ActionContext& context);
// The selected area's servers into 服 / 服1.
void LoadServers(controls::ActionContext& context);

// 热门游戏: the home page's hot games into 全局统计交易额, 热门游戏列表 / 热门游戏列表1, 统计游戏.
void LoadHotGames(controls::ActionContext& context);
// The same, with what the page gave: for a ranking run without a window, which ranks the lists.
ranking::HotGames ShowHotGames(controls::ActionContext& context);

// 统计成交: one turnover total per hot game, in list order, into 全局统计交易额 and 全局统计.
void RankHotGames(controls::ActionContext& context);
// The same, with the ranking it published: for a ranking run without a window.
analysis::RankingPtr ShowRanking(controls::ActionContext& context);
// What a click on 按钮2 does on the window's thread before the ranking starts.
void PrepareRanking(controls::Controls& controls);

// 成交量: the latest deals of the selection, their count and their turnover.
void QueryLatestDeals(controls::ActionContext& context);
// 全服比价: every server of the selected area, published as the comparison grows.
void CompareServers(controls::ActionContext& context);
// 未成交: the site's search page of the items still on sale, in the browser.
void OpenUnsoldSearch(controls::ActionContext& context);

// What the status bar says when a deal is asked for and none is selected.
const scrape::Text& NoDealSelected();

// "查看该定单", on the window's thread: the selected deal's page, when its link is safe to open.
void OpenSelectedDeal(controls::Controls& controls, const net::SiteHosts& site,
                      const std::function<void(const scrape::Text&)>& openInBrowser);

// A watched market's deal list again (the run's market, not the lists'), published whole.
void RefreshWatch(controls::ActionContext& context);
// A watchlist market's deal list (the run's market), published whole as a listed refresh.
void RefreshListed(controls::ActionContext& context);

}  // namespace tavro::app::present
