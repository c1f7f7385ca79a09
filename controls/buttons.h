#pragma once

// The window's buttons, each named once: the enum the controls interface takes, the
// objectName each button has.

#include <iterator>
#include <string_view>

#include "controls/controls.h"

namespace tavro::controls {

enum class Button : int { 成交量, 未成交, 游戏搜索, 按钮1, 按钮2, Count };
inline constexpr std::string_view kButtonNames[] = {"成交量", "未成交", "游戏搜索", "按钮1", "按钮2"};
static_assert(std::size(kButtonNames) == kCountOf<Button>);

inline constexpr std::string_view NameOf(Button button) {
    return kButtonNames[static_cast<size_t>(button)];
}

}  // namespace tavro::controls
