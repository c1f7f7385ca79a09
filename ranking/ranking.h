#pragma once

#include "controls/action_context.h"

namespace tavro::ranking {

// 统计成交: one turnover total per hot game, in list order, into 全局统计交易额 and 全局统计.
void RankHotGames(controls::ActionContext& context);

// What a click on 按钮2 does on the window's thread before the ranking starts.
void PrepareRanking(controls::Controls& controls);

}  // namespace tavro::ranking
