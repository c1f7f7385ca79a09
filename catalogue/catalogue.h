#pragma once

#include <string_view>

#include "controls/action_context.h"

namespace tavro::catalogue {

// The games into 游戏名 / 游戏名1, once at start.
void LoadGameList(controls::ActionContext& context);
// The selected game's areas into 区 / 区1 and item categories into 类别 / 类别1; empties 服 / 服1.
void LoadAreasAndCategories(controls::ActionContext& context);
// The selected area's servers into 服 / 服1.
void LoadServers(controls::ActionContext& context);

// Whether a fetched page holds the list each action cuts (empty or not). The window shows
// what a page gave as it always has; the command line calls a page without it unrecognised.
bool HoldsGameList(std::string_view page);
bool HoldsAreasAndCategories(std::string_view page);
bool HoldsServers(std::string_view page);

}  // namespace tavro::catalogue
