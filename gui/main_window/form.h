#pragma once

// The main window's form: where every control sits, in pixels relative to its parent, and
// the parts of the window that are not controls the actions reach (group boxes, the status
// bar, the menus). The controls the actions reach are named once, in controls/controls.h;
// the tables here give their places in the same enum order.

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRect>
#include <QStatusBar>
#include <array>
#include <string_view>

#include "controls/controls.h"

namespace tavro::gui {

struct Form {
    QGroupBox* 分组框1;
    QGroupBox* 分组框2;
    QGroupBox* 分组框3;
    QGroupBox* 分组框4;
    QGroupBox* 分组框5;
    QGroupBox* 分组框6;
    QStatusBar* 状态条1;
    QLabel* statusPart;
    QMenu* y;
    QMenu* ss;
};

inline constexpr std::string_view kWindowName = "MainWindow";

struct Placement {
    std::string_view parent;  // a group box, or the window
    QRect geometry;
    bool shown;
};

struct ListBoxPlace {
    Placement at;
    bool checkable;
};
inline constexpr std::array<ListBoxPlace, controls::kCountOf<controls::ListBox>> kListBoxPlaces{{
    {{"分组框2", {8, 16, 216, 200}, true}, false},    // 游戏名
    {{"分组框2", {32, 120, 80, 32}, false}, false},   // 游戏名1
    {{"分组框2", {232, 16, 192, 200}, true}, false},  // 区
    {{"分组框2", {208, 40, 96, 32}, false}, false},   // 区1
    {{"分组框2", {432, 16, 184, 200}, true}, false},  // 服
    {{"分组框2", {440, 24, 112, 176}, false}, true},  // 服1, check marks never read or set
    {{"分组框2", {624, 16, 144, 88}, true}, false},   // 类别
    {{"分组框2", {672, 56, 72, 32}, false}, false},   // 类别1
    {{"分组框3", {8, 16, 336, 304}, true}, false},    // 定单
    {{"分组框3", {152, 128, 72, 32}, false}, false},  // 定单1
    {{"分组框3", {344, 16, 144, 304}, true}, false},  // 单价
    {{"分组框4", {8, 16, 48, 232}, true}, false},     // 热门游戏列表, in a hidden group box
    {{"分组框4", {64, 48, 16, 200}, true}, false},    // 热门游戏列表1, likewise
    {{"分组框6", {64, 104, 24, 128}, false}, false},  // 全局统计
}};

struct Column {
    const char* header;
    int width;
};
struct ListViewPlace {
    Placement at;
    std::array<Column, 2> columns;
    int columnCount;
};
inline constexpr std::array<ListViewPlace, controls::kCountOf<controls::ListView>> kListViewPlaces{{
    // 全局统计交易额 lies over the frame of 分组框6, so it is made after the group boxes.
    {{kWindowName, {24, 328, 248, 192}, true}, {{{"游戏名", 130}, {"交易额", 80}}}, 2},
    {{"分组框1", {216, 80, 48, 192}, false}, {{{"1", 80}, {}}}, 1},  // 超级列表框1
    {{"分组框3", {248, 144, 80, 64}, false}, {{{"1", 50}, {}}}, 1},  // 总合
}};

// 分组框3 is a group box, not a label: its place is in the group box table.
inline constexpr std::array<Placement, controls::kCountOf<controls::Caption>> kCaptionPlaces{{
    {"分组框2", {624, 144, 136, 16}, true},  // 标签1
    {"分组框2", {624, 168, 136, 16}, true},  // 标签2
    {"分组框2", {624, 192, 136, 24}, true},  // 状态
    {"", {}, true},                          // 分组框3
}};

inline constexpr std::array<Placement, controls::kCountOf<controls::EditBox>> kEditBoxPlaces{{
    {"分组框5", {8, 16, 192, 32}, true},   // 游戏全名搜索
    {"分组框1", {0, 168, 16, 16}, false},  // 统计游戏
}};

struct ButtonPlace {
    Placement at;
    const char* text;
};
inline constexpr std::array<ButtonPlace, controls::kCountOf<controls::Button>> kButtonPlaces{{
    {{"分组框2", {632, 112, 48, 24}, true}, "成交量"},
    {{"分组框2", {696, 112, 48, 24}, true}, "未成交"},
    {{"分组框5", {208, 16, 64, 32}, true}, "搜索"},        // 游戏搜索
    {{kWindowName, {24, 536, 64, 24}, true}, "热门游戏"},  // 按钮1
    {{"分组框1", {104, 240, 64, 24}, true}, "统计成交"},   // 按钮2
}};

}  // namespace tavro::gui
