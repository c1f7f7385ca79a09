/*
 * Holds list boxes, list views, captions, edit boxes, button flags and one status-bar text in
 * memory, each kind in an array indexed by its enum through At, with each access taken under one
 * mutex so an action on another thread and the test can both reach them. A list box carries its
 * items, a selected index and an enabled flag; a list view carries rows of column texts that grow
 * as columns are written. Publish counts each publication and keeps the latest deal snapshot,
 * comparison or ranking, which lastDeals, lastComparison and lastRanking hand back. Items and Rows
 * return copies taken under the lock, so a test reads a consistent state.
 */
#include "tests/fakes/memory_controls.h"

#include <algorithm>

#include "controls/initial_texts.h"

namespace tavro::fakes {
namespace {

// An enumerator's value is used directly as the array index of its control.
template <typename Enum>
size_t At(Enum e) {
    return static_cast<size_t>(e);
}

}  // namespace

// Buttons start enabled, and the search edit box and the status bar start with the initial texts;
// everything else starts empty.
MemoryControls::MemoryControls() {
    buttons_.fill(true);
    edits_[At(EditBox::游戏全名搜索)] = InitialSearchText();
    status_ = InitialStatusText();
}

void MemoryControls::ListBoxAdd(ListBox box, const Text& text) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].items.push_back(text);
}

void MemoryControls::ListBoxClear(ListBox box) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].items.clear();
    // Clearing also drops the selection, so the current index never points into a list that is now
    // empty.
    boxes_[At(box)].current = kNoItem;
}

int MemoryControls::ListBoxCount(ListBox box) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(boxes_[At(box)].items.size());
}

Text MemoryControls::ListBoxItemText(ListBox box, int index) {
    std::lock_guard lock(mutex_);
    const auto& items = boxes_[At(box)].items;
    // An index outside the list reads as empty text instead of failing; for example, index 3 on a
    // two-item list gives "".
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return {};
    return items[static_cast<size_t>(index)];
}

int MemoryControls::ListBoxSelectByText(ListBox box, const Text& text) {
    std::lock_guard lock(mutex_);
    auto& b = boxes_[At(box)];
    // Selects the first item that begins with the text, ignoring case; with items "Apple" and
    // "apricot" and the text "AP", index 0 is chosen.
    const auto found = std::find_if(b.items.begin(), b.items.end(), [&](const Text& item) {
        return scrape::StartsWithIgnoringCase(item, text);
    });
    // When nothing matches, the earlier selection is left as it was.
    if (found == b.items.end()) return kNoItem;
    b.current = static_cast<int>(found - b.items.begin());
    return b.current;
}

int MemoryControls::ListBoxCurrent(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].current;
}

void MemoryControls::ListBoxSetCurrent(ListBox box, int index) {
    std::lock_guard lock(mutex_);
    auto& b = boxes_[At(box)];
    // A negative index clears the selection, and one past the end is clamped to the last item; for
    // example, 7 on three items becomes 2. On an empty box last is -1, so any index that is not
    // negative stores -1.
    const int last = static_cast<int>(b.items.size()) - 1;
    b.current = index < 0 ? kNoItem : std::min(index, last);
}

void MemoryControls::SetEnabled(ListBox box, bool enabled) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].enabled = enabled;
}

bool MemoryControls::IsEnabled(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].enabled;
}

void MemoryControls::ListViewInsert(ListView view, int position, const Text& title) {
    std::lock_guard lock(mutex_);
    auto& rows = views_[At(view)];
    // A negative position or one past the end appends; for example, position 9 on three rows
    // inserts at 3.
    const size_t at = position < 0 ? rows.size() : std::min(static_cast<size_t>(position), rows.size());
    // A new row holds only its title, in column 0.
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), Row{title});
}

Text MemoryControls::ListViewItemText(ListView view, int row, int column) {
    std::lock_guard lock(mutex_);
    const auto& rows = views_[At(view)];
    // A row out of range or a negative column reads as empty, and so does a column past the row's
    // end.
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return {};
    const Row& r = rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : Text();
}

void MemoryControls::ListViewSetItemText(ListView view, int row, int column, const Text& text) {
    std::lock_guard lock(mutex_);
    auto& rows = views_[At(view)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return;
    Row& r = rows[static_cast<size_t>(row)];
    // Writing past a row's last column grows the row, with empty texts in the gap; column 3 on a
    // one-column row makes four columns.
    if (r.size() <= static_cast<size_t>(column)) r.resize(static_cast<size_t>(column) + 1);
    r[static_cast<size_t>(column)] = text;
}

int MemoryControls::ListViewCount(ListView view) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(views_[At(view)].size());
}

void MemoryControls::ListViewClear(ListView view) {
    std::lock_guard lock(mutex_);
    views_[At(view)].clear();
}

void MemoryControls::SetCaption(Caption caption, const Text& text) {
    std::lock_guard lock(mutex_);
    captions_[At(caption)] = text;
}

Text MemoryControls::CaptionText(Caption caption) {
    std::lock_guard lock(mutex_);
    return captions_[At(caption)];
}

void MemoryControls::SetEditText(EditBox edit, const Text& text) {
    std::lock_guard lock(mutex_);
    edits_[At(edit)] = text;
}

Text MemoryControls::EditText(EditBox edit) {
    std::lock_guard lock(mutex_);
    return edits_[At(edit)];
}

void MemoryControls::SetEnabled(Button button, bool enabled) {
    std::lock_guard lock(mutex_);
    buttons_[At(button)] = enabled;
}

bool MemoryControls::IsEnabled(Button button) {
    std::lock_guard lock(mutex_);
    return buttons_[At(button)];
}

void MemoryControls::StatusBarSetText(int part, const Text& text) {
    // Only part 0 is kept. Text for any other part is dropped, and reading another part gives
    // empty text.
    if (part != 0) return;
    std::lock_guard lock(mutex_);
    status_ = text;
}

Text MemoryControls::StatusBarText(int part) {
    if (part != 0) return {};
    std::lock_guard lock(mutex_);
    return status_;
}

void MemoryControls::Publish(Publication publication) {
    std::lock_guard lock(mutex_);
    // Every publication is counted, whatever it carries.
    ++publications_;
    // The variant holds one alternative, so exactly one of these three members takes the new
    // pointer and the other two keep their last values.
    if (auto* deals = std::get_if<analysis::SnapshotPtr>(&publication)) deals_ = std::move(*deals);
    if (auto* comparison = std::get_if<analysis::ComparisonPtr>(&publication))
        comparison_ = std::move(*comparison);
    if (auto* ranking = std::get_if<analysis::RankingPtr>(&publication)) ranking_ = std::move(*ranking);
}

analysis::ComparisonPtr MemoryControls::lastComparison() {
    std::lock_guard lock(mutex_);
    return comparison_;
}

analysis::RankingPtr MemoryControls::lastRanking() {
    std::lock_guard lock(mutex_);
    return ranking_;
}

int MemoryControls::publications() {
    std::lock_guard lock(mutex_);
    return publications_;
}

analysis::SnapshotPtr MemoryControls::lastDeals() {
    std::lock_guard lock(mutex_);
    return deals_;
}

std::vector<Text> MemoryControls::Items(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].items;
}

std::vector<std::vector<Text>> MemoryControls::Rows(ListView view) {
    std::lock_guard lock(mutex_);
    // Each row is copied out as a plain vector of its column texts.
    return {views_[At(view)].begin(), views_[At(view)].end()};
}

}  // namespace tavro::fakes
