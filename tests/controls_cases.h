/*
 * Builds a table of named test cases for the controls interface, each a function that takes a
 * controls object and returns an empty string when every check holds, or the first failing check's
 * message. Expect compares one value and formats a mismatch, All keeps the first message from a
 * list, and Fill and Rows load list boxes and flatten list views for the checks. Each case needs
 * its controls to start with empty lists, because counts and indexes are checked as absolute
 * values.
 */
#pragma once

// One table of cases for the controls interface, run against the in-memory controls, the
// window on its own thread, and the window through the hand-over from a worker thread.
// Each case starts from a window or memory whose lists are empty; "" means it passed.

#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/controls.h"

namespace tavro::testing {

// run returns the empty string on success and a description of the first mismatch otherwise; name
// labels the case when it is reported.
struct ControlsCase {
    const char* name;
    std::function<std::string(controls::Controls&)> run;
};

namespace cases_detail {

using controls::ListBox;
using controls::ListView;
using scrape::Text;

// Returns empty when actual == expected; otherwise a message naming `what` with both values
// streamed, so both types need operator<< as well as the comparison, e.g. Expect(3, 2, "count")
// gives "count: got [3] expected [2]".
template <typename A, typename B>
std::string Expect(const A& actual, const B& expected, const char* what) {
    if (actual == expected) return {};
    std::ostringstream out;
    out << what << ": got [" << actual << "] expected [" << expected << "]";
    return out.str();
}

// Returns the first non-empty message in list order. Every Expect in the initializer list is
// evaluated before the scan, so all checks run even after one fails.
inline std::string All(std::initializer_list<std::string> results) {
    for (const auto& r : results) {
        if (!r.empty()) return r;
    }
    return {};
}

// Appends in the given order, so on a box that started empty item i is the i-th text.
inline void Fill(controls::Controls& c, ListBox box, std::initializer_list<const char*> items) {
    for (const char* item : items)
        c.ListBoxAdd(box, item);
}

// Joins column 0 of every row, each followed by a comma: rows a1 and a4 give "a1,a4,", and an
// empty view gives the empty string.
inline std::string Rows(controls::Controls& c, ListView view) {
    std::string joined;
    for (int row = 0; row < c.ListViewCount(view); ++row)
        joined += c.ListViewItemText(view, row, 0) + ",";
    return joined;
}

}  // namespace cases_detail

inline std::vector<ControlsCase> ControlsCases() {
    using namespace cases_detail;
    return {
        {"items read back by index, nothing outside",
         [](controls::Controls& c) {
             Fill(c, ListBox::游戏名, {"a", "b"});
             // Index 1 is the second item; both -1 and the count itself (2) lie outside the list
             // and must read back as the empty string.
             return All({Expect(c.ListBoxCount(ListBox::游戏名), 2, "count"),
                         Expect(c.ListBoxItemText(ListBox::游戏名, 1), "b", "item 1"),
                         Expect(c.ListBoxItemText(ListBox::游戏名, -1), "", "item -1"),
                         Expect(c.ListBoxItemText(ListBox::游戏名, 2), "", "item at the count")});
         }},
        {"bytes that are not GBK come back unchanged",
         [](controls::Controls& c) {
             // Each of the four kinds of control below must hand these bytes back exactly as
             // given, with no conversion on the way in or out.
             const Text odd = "\xFF\x80x\x81\x20\xB0";
             c.ListBoxAdd(ListBox::定单1, odd);
             c.ListViewInsert(ListView::总合, controls::kAppend, odd);
             c.SetCaption(controls::Caption::标签1, odd);
             c.StatusBarSetText(0, odd);
             return All({Expect(c.ListBoxItemText(ListBox::定单1, 0), odd, "list box"),
                         Expect(c.ListViewItemText(ListView::总合, 0, 0), odd, "list view"),
                         Expect(c.CaptionText(controls::Caption::标签1), odd, "label"),
                         Expect(c.StatusBarText(0), odd, "status bar")});
         }},
        {"the current item: clamped to the last, -1 for none",
         [](controls::Controls& c) {
             Fill(c, ListBox::区1, {"a", "b", "c"});
             const int none = c.ListBoxCurrent(ListBox::区1);
             // 10 is past the three items, so the current item clamps to the last index, 2. The -1
             // below clears it, and setting 0 on the still-empty 服1 leaves it at -1.
             c.ListBoxSetCurrent(ListBox::区1, 10);
             const int clamped = c.ListBoxCurrent(ListBox::区1);
             c.ListBoxSetCurrent(ListBox::区1, -1);
             const int cleared = c.ListBoxCurrent(ListBox::区1);
             c.ListBoxSetCurrent(ListBox::服1, 0);
             return All({Expect(none, -1, "at first"), Expect(clamped, 2, "past the end"),
                         Expect(cleared, -1, "minus one"),
                         Expect(c.ListBoxCurrent(ListBox::服1), -1, "empty list")});
         }},
        {"current items read together: each box's index and text, -1 and empty for none",
         [](controls::Controls& c) {
             Fill(c, ListBox::区, {"a", "b", "c"});
             Fill(c, ListBox::服1, {""});
             c.ListBoxSetCurrent(ListBox::区, 1);
             c.ListBoxSetCurrent(ListBox::服1, 0);
             const ListBox boxes[] = {ListBox::区, ListBox::类别, ListBox::服1};
             // One result per box, in the given order. 类别 has no items, so its entry is -1 with
             // empty text, while 服1's single empty-text item still reports index 0.
             const auto items = c.CurrentItems(boxes);
             if (items.size() != 3) return std::string("not one item a box");
             return All({Expect(items[0].index, 1, "index"), Expect(items[0].text, "b", "text"),
                         Expect(items[1].index, -1, "none"), Expect(items[1].text, "", "no text"),
                         Expect(items[2].index, 0, "an empty item is an item"),
                         Expect(items[2].text, "", "its text")});
         }},
        {"the selection rule copies the index",
         [](controls::Controls& c) {
             Fill(c, ListBox::区, {"a", "b", "c"});
             Fill(c, ListBox::区1, {"ka", "kb"});
             c.ListBoxSetCurrent(ListBox::区, 2);
             // 区's current index is 2 but 区1 has only two items, so the copied index clamps to 1
             // and its text reads "kb".
             controls::FollowCurrent(c, ListBox::区1, ListBox::区);
             return All({Expect(c.ListBoxCurrent(ListBox::区1), 1, "shorter twin: its last item"),
                         Expect(controls::CurrentText(c, ListBox::区1), "kb", "current text")});
         }},
        {"clearing empties and deselects",
         [](controls::Controls& c) {
             Fill(c, ListBox::类别, {"a", "b"});
             c.ListBoxSetCurrent(ListBox::类别, 1);
             c.ListBoxClear(ListBox::类别);
             return All({Expect(c.ListBoxCount(ListBox::类别), 0, "count"),
                         Expect(c.ListBoxCurrent(ListBox::类别), -1, "current")});
         }},
        {"select by text: first item beginning with it, any ASCII case",
         [](controls::Controls& c) {
             Fill(c, ListBox::游戏名, {"Alpha", "dragon one", "Dragon two"});
             // Picks the first item whose text begins with the query, ignoring ASCII case, so
             // "DRAG" selects "dragon one" at 1 and not "Dragon two". "zzz" matches nothing,
             // returns -1 and leaves the selection at 1.
             const int found = c.ListBoxSelectByText(ListBox::游戏名, "DRAG");
             const int missing = c.ListBoxSelectByText(ListBox::游戏名, "zzz");
             return All({Expect(found, 1, "found"), Expect(missing, -1, "missing"),
                         Expect(c.ListBoxCurrent(ListBox::游戏名), 1, "selection kept after a miss")});
         }},
        {"a run goes in as its texts one by one would, between single ones, past a batch's size",
         [](controls::Controls& c) {
             constexpr int kRun = 9000;  // more than one batch of the window's hand-over
             std::vector<Text> texts;
             for (int i = 0; i < kRun; ++i)
                 texts.push_back(std::to_string(i));
             const std::vector<std::string_view> views(texts.begin(), texts.end());
             c.ListBoxAdd(ListBox::定单, "before");
             // Placed between the single "before" and "after" adds, so the run must land at
             // indexes 1 to kRun in order. The empty run that follows must add nothing.
             c.ListBoxAddEach(ListBox::定单, views, {});
             c.ListBoxAddEach(ListBox::定单, {}, {});
             c.ListBoxAdd(ListBox::定单, "after");
             // Texts a keeper keeps alive may be kept as views: the list is their last owner.
             auto held = std::make_shared<std::vector<Text>>();
             for (int i = 0; i < 3; ++i)
                 held->push_back("a text kept alive by its keeper, number " + std::to_string(i));
             const std::vector<std::string_view> heldViews(held->begin(), held->end());
             c.ListBoxAddEach(ListBox::定单1, heldViews, held);
             // After reset this test holds no reference to the texts, so the later read of 定单1
             // item 2 sees them only through what the controls were given.
             held.reset();
             c.ListViewInsert(ListView::总合, 1, "first");
             // Trace: "first" goes into the empty view at row 0. Inserting 0, 1 and 2 each at
             // position 1 pushes the earlier ones down, giving first,2,1,0, and appending 3 and 4
             // gives "first,2,1,0,3,4,".
             c.ListViewInsertEach(ListView::总合, 1, std::span(views).first(3));
             c.ListViewInsertEach(ListView::总合, controls::kAppend, std::span(views).subspan(3, 2));
             return All({Expect(c.ListBoxCount(ListBox::定单), kRun + 2, "count"),
                         Expect(c.ListBoxItemText(ListBox::定单, 0), "before", "first"),
                         Expect(c.ListBoxItemText(ListBox::定单, 1), "0", "the run's first"),
                         Expect(c.ListBoxItemText(ListBox::定单, kRun), std::to_string(kRun - 1), "its last"),
                         Expect(c.ListBoxItemText(ListBox::定单, kRun + 1), "after", "after it"),
                         Expect(c.ListBoxItemText(ListBox::定单1, 2),
                                "a text kept alive by its keeper, number 2", "a kept run"),
                         Expect(Rows(c, ListView::总合), "first,2,1,0,3,4,", "rows")});
         }},
        {"list view: position 1 gives first, last, ..., second; past the end appends",
         [](controls::Controls& c) {
             for (const char* a : {"a1", "a2", "a3", "a4"})
                 c.ListViewInsert(ListView::总合, 1, a);
             // 5 is past the end of an empty view, so "x" appends; "y" then appends after it and
             // "w" at 0 goes in front.
             c.ListViewInsert(ListView::超级列表框1, 5, "x");
             c.ListViewInsert(ListView::超级列表框1, controls::kAppend, "y");
             c.ListViewInsert(ListView::超级列表框1, 0, "w");
             return All({Expect(Rows(c, ListView::总合), "a1,a4,a3,a2,", "at 1"),
                         Expect(Rows(c, ListView::超级列表框1), "w,x,y,", "append and front"),
                         Expect(c.ListViewItemText(ListView::总合, 4, 0), "", "row at the count")});
         }},
        {"list view cells and the column read",
         [](controls::Controls& c) {
             c.ListViewInsert(ListView::全局统计交易额, controls::kAppend, "g1");
             c.ListViewInsert(ListView::全局统计交易额, controls::kAppend, "g2");
             // Only row 1's column 1 is set. Row 0's cell in that column reads empty, and
             // ListViewColumn gives one entry per row.
             c.ListViewSetItemText(ListView::全局统计交易额, 1, 1, "42");
             const std::vector<Text> column = c.ListViewColumn(ListView::全局统计交易额, 1);
             c.ListViewClear(ListView::全局统计交易额);
             return All({Expect(column.size(), 2u, "column rows"), Expect(column.at(0), "", "unset cell"),
                         Expect(column.at(1), "42", "set cell"),
                         Expect(c.ListViewCount(ListView::全局统计交易额), 0, "cleared")});
         }},
        {"captions, edit boxes, status bar and enabled states",
         [](controls::Controls& c) {
             c.SetCaption(controls::Caption::分组框3, "caption");
             c.SetEditText(controls::EditBox::统计游戏, "20");
             c.StatusBarSetText(0, "status");
             // Part 1 is written but must read back empty: only part 0 of the status bar holds
             // text.
             c.StatusBarSetText(1, "ignored");
             c.SetEnabled(controls::Button::按钮1, false);
             c.SetEnabled(ListBox::全局统计, false);
             const bool button = c.IsEnabled(controls::Button::按钮1);
             const bool list = c.IsEnabled(ListBox::全局统计);
             c.SetEnabled(controls::Button::按钮1, true);
             c.SetEnabled(ListBox::全局统计, true);
             return All({Expect(c.CaptionText(controls::Caption::分组框3), "caption", "group box"),
                         Expect(c.EditText(controls::EditBox::统计游戏), "20", "edit box"),
                         Expect(c.StatusBarText(0), "status", "status part 0"),
                         Expect(c.StatusBarText(1), "", "status part 1"), Expect(button, false, "button"),
                         Expect(list, false, "list box"),
                         Expect(c.IsEnabled(controls::Button::按钮1), true, "again")});
         }},
    };
}

}  // namespace tavro::testing
