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

#include "app/events.h"
#include "controls/buttons.h"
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

// Every place table names its control in each row, and a check below fails the build when a
// row is missing or out of order: a control without its place would be a hidden, parentless,
// nameless widget that every test passes over.
struct ListBoxPlace {
    controls::ListBox id;
    Placement at;
    bool checkable;
};
inline constexpr std::array<ListBoxPlace, controls::kCountOf<controls::ListBox>> kListBoxPlaces{{
    {controls::ListBox::游戏名, {"分组框2", {8, 16, 216, 200}, true}, false},
    {controls::ListBox::游戏名1, {"分组框2", {32, 120, 80, 32}, false}, false},
    {controls::ListBox::区, {"分组框2", {232, 16, 192, 200}, true}, false},
    {controls::ListBox::区1, {"分组框2", {208, 40, 96, 32}, false}, false},
    {controls::ListBox::服, {"分组框2", {432, 16, 184, 200}, true}, false},
    {controls::ListBox::服1, {"分组框2", {440, 24, 112, 176}, false}, true},  // check marks never read or set
    {controls::ListBox::类别, {"分组框2", {624, 16, 144, 88}, true}, false},
    {controls::ListBox::类别1, {"分组框2", {672, 56, 72, 32}, false}, false},
    {controls::ListBox::定单, {"分组框3", {8, 16, 336, 304}, true}, false},
    {controls::ListBox::定单1, {"分组框3", {152, 128, 72, 32}, false}, false},
    {controls::ListBox::单价, {"分组框3", {344, 16, 144, 304}, true}, false},
    {controls::ListBox::热门游戏列表, {"分组框4", {8, 16, 48, 232}, true}, false},    // in a hidden group box
    {controls::ListBox::热门游戏列表1, {"分组框4", {64, 48, 16, 200}, true}, false},  // likewise
    {controls::ListBox::全局统计, {"分组框6", {64, 104, 24, 128}, false}, false},
}};

struct Column {
    const char* header;
    int width;
};
struct ListViewPlace {
    controls::ListView id;
    Placement at;
    std::array<Column, 2> columns;
    int columnCount;
};
inline constexpr std::array<ListViewPlace, controls::kCountOf<controls::ListView>> kListViewPlaces{{
    // 全局统计交易额 lies over the frame of 分组框6, so it is made after the group boxes.
    {controls::ListView::全局统计交易额,
     {kWindowName, {24, 328, 248, 192}, true},
     {{{"游戏名", 130}, {"交易额", 80}}},
     2},
    {controls::ListView::超级列表框1, {"分组框1", {216, 80, 48, 192}, false}, {{{"1", 80}, {}}}, 1},
    {controls::ListView::总合, {"分组框3", {248, 144, 80, 64}, false}, {{{"1", 50}, {}}}, 1},
}};

struct CaptionPlace {
    controls::Caption id;
    Placement at;
};
// 分组框3 is a group box, not a label: its place is in the group box table.
inline constexpr std::array<CaptionPlace, controls::kCountOf<controls::Caption>> kCaptionPlaces{{
    {controls::Caption::标签1, {"分组框2", {624, 144, 136, 16}, true}},
    {controls::Caption::标签2, {"分组框2", {624, 168, 136, 16}, true}},
    {controls::Caption::状态, {"分组框2", {624, 192, 136, 24}, true}},
    {controls::Caption::分组框3, {"", {}, true}},
}};

struct EditBoxPlace {
    controls::EditBox id;
    Placement at;
};
inline constexpr std::array<EditBoxPlace, controls::kCountOf<controls::EditBox>> kEditBoxPlaces{{
    {controls::EditBox::游戏全名搜索, {"分组框5", {8, 16, 192, 32}, true}},
    {controls::EditBox::统计游戏, {"分组框1", {0, 168, 16, 16}, false}},
}};

struct ButtonPlace {
    controls::Button id;
    Placement at;
    const char* text;
};
inline constexpr std::array<ButtonPlace, controls::kCountOf<controls::Button>> kButtonPlaces{{
    {controls::Button::成交量, {"分组框2", {632, 112, 48, 24}, true}, "成交量"},
    {controls::Button::未成交, {"分组框2", {696, 112, 48, 24}, true}, "未成交"},
    {controls::Button::游戏搜索, {"分组框5", {208, 16, 64, 32}, true}, "搜索"},
    {controls::Button::按钮1, {kWindowName, {24, 536, 64, 24}, true}, "热门游戏"},
    {controls::Button::按钮2, {"分组框1", {104, 240, 64, 24}, true}, "统计成交"},
}};

// What each button's click is to the window's rules: a button without its event would do
// nothing, silently.
struct ButtonClick {
    controls::Button id;
    app::Event event;
};
inline constexpr std::array<ButtonClick, controls::kCountOf<controls::Button>> kButtonClicks{{
    {controls::Button::成交量, app::Event::QueryClicked},
    {controls::Button::未成交, app::Event::UnsoldClicked},
    {controls::Button::游戏搜索, app::Event::SearchClicked},
    {controls::Button::按钮1, app::Event::HotButtonClicked},
    {controls::Button::按钮2, app::Event::RankButtonClicked},
}};

// Row i of each table is control i of its enum, and no row is left to a default.
template <typename Row, size_t N>
constexpr bool InEnumOrder(const std::array<Row, N>& rows) {
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(rows[i].id) != i) return false;
    }
    return true;
}
static_assert(InEnumOrder(kListBoxPlaces), "one place per list box, in the order of the enum");
static_assert(InEnumOrder(kListViewPlaces), "one place per list view, in the order of the enum");
static_assert(InEnumOrder(kCaptionPlaces), "one place per caption, in the order of the enum");
static_assert(InEnumOrder(kEditBoxPlaces), "one place per edit box, in the order of the enum");
static_assert(InEnumOrder(kButtonPlaces), "one place per button, in the order of the enum");
static_assert(InEnumOrder(kButtonClicks), "one event per button, in the order of the enum");

}  // namespace tavro::gui
