#pragma once

// The seam between the presenters and the window: every control a presenter reads or writes,
// by its name in the window. The window implements it for the program; MemoryControls
// implements it for tests. Indices count from 0; texts are GBK bytes, given back exactly.

#include <array>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <variant>

#include "analysis/results.h"
#include "scrape/text.h"

namespace tavro::controls {

using scrape::Text;

// Each control kind is an enum ending with Count and one table of the controls' names, in
// enum order; the window builds its widgets from these tables.
enum class ListBox {
    游戏名,
    游戏名1,
    区,
    区1,
    服,
    服1,
    类别,
    类别1,
    定单,
    定单1,
    单价,
    热门游戏列表,
    热门游戏列表1,
    全局统计,
    Count,
};
inline constexpr std::string_view kListBoxNames[] = {
    "游戏名", "游戏名1", "区",    "区1",  "服",           "服1",           "类别",
    "类别1",  "定单",    "定单1", "单价", "热门游戏列表", "热门游戏列表1", "全局统计",
};

enum class ListView { 全局统计交易额, 超级列表框1, 总合, Count };
inline constexpr std::string_view kListViewNames[] = {"全局统计交易额", "超级列表框1", "总合"};

// Labels and the one group box whose caption an action sets.
enum class Caption { 标签1, 标签2, 状态, 分组框3, Count };
inline constexpr std::string_view kCaptionNames[] = {"标签1", "标签2", "状态", "分组框3"};

enum class EditBox { 游戏全名搜索, 统计游戏, Count };
inline constexpr std::string_view kEditBoxNames[] = {"游戏全名搜索", "统计游戏"};

// The buttons are named in controls/buttons.h, read only by those that press or place them: a
// new button rebuilds the window, the presenters and the held controls, not every action.
enum class Button : int;

template <typename Enum>
inline constexpr size_t kCountOf = static_cast<size_t>(Enum::Count);

static_assert(std::size(kListBoxNames) == kCountOf<ListBox>);
static_assert(std::size(kListViewNames) == kCountOf<ListView>);
static_assert(std::size(kCaptionNames) == kCountOf<Caption>);
static_assert(std::size(kEditBoxNames) == kCountOf<EditBox>);

inline constexpr std::string_view NameOf(ListBox box) {
    return kListBoxNames[static_cast<size_t>(box)];
}
inline constexpr std::string_view NameOf(ListView view) {
    return kListViewNames[static_cast<size_t>(view)];
}
inline constexpr std::string_view NameOf(Caption caption) {
    return kCaptionNames[static_cast<size_t>(caption)];
}
inline constexpr std::string_view NameOf(EditBox edit) {
    return kEditBoxNames[static_cast<size_t>(edit)];
}

// Every value of a control enum, in order, for code that visits each control once.
template <typename Enum>
constexpr auto AllOf() {
    std::array<Enum, kCountOf<Enum>> all{};
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<Enum>(i);
    return all;
}

// A watched market's refresh: a deal list like a query's, but of the watch's market, not of
// the selection the window shows.
struct WatchRefresh {
    analysis::SnapshotPtr snapshot;
};

// A refresh of one market of the watchlist, which keeps several side by side.
struct ListedRefresh {
    analysis::SnapshotPtr snapshot;
};

using Publication = std::variant<analysis::SnapshotPtr, analysis::ComparisonPtr, analysis::RankingPtr,
                                 WatchRefresh, ListedRefresh>;

inline constexpr int kNoItem = -1;
inline constexpr int kAppend = -1;     // a list view position that appends
inline constexpr int kStatusPart = 0;  // the status bar's one part

class Controls {
  public:
    virtual ~Controls() = default;

    virtual void ListBoxAdd(ListBox box, std::string_view text) = 0;
    // Each text added in turn with events let through after each, as a walk over a whole list
    // adds them: in one call, so that controls can take the run at once. With a `keeper`, the
    // texts stay valid as long as it lives, and controls may keep views with it instead of
    // copies (null: copy them).
    virtual void ListBoxAddEach(ListBox box, std::span<const std::string_view> texts,
                                const std::shared_ptr<const void>& keeper) {
        (void)keeper;
        for (const std::string_view text : texts) {
            ListBoxAdd(box, text);
            ProcessPendingEvents();
        }
    }
    virtual void ListBoxClear(ListBox box) = 0;
    virtual int ListBoxCount(ListBox box) = 0;
    // The empty text for -1 and for any index past the end.
    virtual Text ListBoxItemText(ListBox box, int index) = 0;
    // The first item that begins with `text`, ASCII letters folded; selects it and returns
    // its index, or returns -1 and leaves the selection as it was. Raises no event.
    virtual int ListBoxSelectByText(ListBox box, const Text& text) = 0;
    virtual int ListBoxCurrent(ListBox box) = 0;  // -1 for none
    // The current item's text, empty for none: the two reads above, taken together, which a
    // window serving reads from another thread answers in one trip.
    virtual Text ListBoxCurrentText(ListBox box) { return ListBoxItemText(box, ListBoxCurrent(box)); }
    // Where each box stands, its current index and that item's text (empty for none), read
    // together: a window serving reads from another thread answers them all in one trip.
    struct Current {
        int index;
        Text text;
    };
    virtual std::vector<Current> CurrentItems(std::span<const ListBox> boxes) {
        std::vector<Current> items;
        items.reserve(boxes.size());
        for (const ListBox box : boxes) {
            const int index = ListBoxCurrent(box);
            items.push_back({index, ListBoxItemText(box, index)});
        }
        return items;
    }
    // An index past the end selects the last item; -1 (or any negative) selects none.
    // A change made this way raises no item-selected event.
    virtual void ListBoxSetCurrent(ListBox box, int index) = 0;
    virtual void SetEnabled(ListBox box, bool enabled) = 0;
    virtual bool IsEnabled(ListBox box) = 0;

    // A position past the last row, or a negative one, appends.
    virtual void ListViewInsert(ListView view, int position, std::string_view title) = 0;
    // Each title inserted at `position` in turn, events let through after each.
    virtual void ListViewInsertEach(ListView view, int position, std::span<const std::string_view> titles) {
        for (const std::string_view title : titles) {
            ListViewInsert(view, position, title);
            ProcessPendingEvents();
        }
    }
    virtual Text ListViewItemText(ListView view, int row, int column) = 0;  // empty when absent
    virtual void ListViewSetItemText(ListView view, int row, int column, const Text& text) = 0;
    virtual int ListViewCount(ListView view) = 0;
    virtual void ListViewClear(ListView view) = 0;
    // Every row's cell of one column, in row order: the same as reading the rows one by one.
    virtual std::vector<Text> ListViewColumn(ListView view, int column) {
        std::vector<Text> cells;
        const int rows = ListViewCount(view);
        cells.reserve(static_cast<size_t>(rows > 0 ? rows : 0));
        for (int row = 0; row < rows; ++row)
            cells.push_back(ListViewItemText(view, row, column));
        return cells;
    }

    virtual void SetCaption(Caption caption, const Text& text) = 0;
    virtual Text CaptionText(Caption caption) = 0;
    virtual void SetEditText(EditBox edit, const Text& text) = 0;
    virtual Text EditText(EditBox edit) = 0;
    virtual void SetEnabled(Button button, bool enabled) = 0;
    virtual bool IsEnabled(Button button) = 0;

    // The window's status bar has one part; other parts are ignored.
    virtual void StatusBarSetText(int part, const Text& text) = 0;
    virtual Text StatusBarText(int part) = 0;

    // What an action found, whole, for the market analysis: a deal query's deals aligned by
    // row (once per query, failed ones included), a comparison across servers (each time a
    // server's row is done), a ranking (when it ends).
    virtual void Publish(Publication publication) = 0;

    // Called by the actions after each piece they walk: where a batch of changes may go to
    // the window, so lists grow visibly while a page is cut.
    virtual void ProcessPendingEvents() = 0;
    // Hands every change still held back to the window; called when an action ends.
    virtual void Flush() {}
};

// The selection rule of a paired list: `to` takes the index of `from`'s current item.
inline void FollowCurrent(Controls& controls, ListBox to, ListBox from) {
    controls.ListBoxSetCurrent(to, controls.ListBoxCurrent(from));
}

inline Text CurrentText(Controls& controls, ListBox box) {
    return controls.ListBoxCurrentText(box);
}

}  // namespace tavro::controls
