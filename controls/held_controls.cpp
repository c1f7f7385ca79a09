/*
 * Keeps every control's state in memory, in arrays indexed by enum value and guarded by one mutex
 * that each method takes for its own read or write. The bulk adds and the status listener run
 * their callbacks after the lock is released. Publish passes each publication to the Published
 * hook and keeps only the latest deal snapshot, comparison and ranking for the last* readers.
 */
#include "controls/held_controls.h"

#include <algorithm>

#include "controls/initial_texts.h"

namespace tavro::controls {
namespace {

// Relies on each enum's order matching its name table, which also sizes the arrays through
// kCountOf.
template <typename Enum>
size_t At(Enum e) {
    return static_cast<size_t>(e);
}

// Where a row inserted at `position` goes: past the end, or a negative position, appends.
size_t InsertionPoint(int position, size_t rows) {
    return position < 0 ? rows : std::min(static_cast<size_t>(position), rows);
}

}  // namespace

// Every button starts enabled, and the search edit and status start with their initial texts.
// Everything else starts empty, and each box starts enabled with no item current.
HeldControls::HeldControls() {
    buttons_.fill(true);
    edits_[At(EditBox::游戏全名搜索)] = InitialSearchText();
    status_ = InitialStatusText();
}

void HeldControls::ListBoxAdd(ListBox box, std::string_view text) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].items.Add(text);
}

void HeldControls::ListBoxAddEach(ListBox box, std::span<const std::string_view> texts,
                                  const std::shared_ptr<const void>& /*keeper*/) {
    {
        std::lock_guard lock(mutex_);
        auto& items = boxes_[At(box)].items;
        items.Reserve(texts);
        for (const std::string_view text : texts)
            items.Add(text);
    }
    // Once per text, as many events as the base class's loop lets through.
    for (size_t i = 0; i < texts.size(); ++i)
        ProcessPendingEvents();
}

void HeldControls::ListBoxClear(ListBox box) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].items.Clear();
    // Resetting the selection keeps current from pointing past the now empty list.
    boxes_[At(box)].current = kNoItem;
}

int HeldControls::ListBoxCount(ListBox box) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(boxes_[At(box)].items.size());
}

Text HeldControls::ListBoxItemText(ListBox box, int index) {
    std::lock_guard lock(mutex_);
    const auto& items = boxes_[At(box)].items;
    // A negative or past-the-end index gives the empty text.
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return {};
    return Text(items[static_cast<size_t>(index)]);
}

int HeldControls::ListBoxSelectByText(ListBox box, const Text& text) {
    std::lock_guard lock(mutex_);
    auto& b = boxes_[At(box)];
    // The first match wins: for items "Ab" and "abc", the text "a" selects index 0.
    for (size_t i = 0; i < b.items.size(); ++i) {
        if (scrape::StartsWithIgnoringCase(b.items[i], text)) return b.current = static_cast<int>(i);
    }
    return kNoItem;
}

int HeldControls::ListBoxCurrent(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].current;
}

void HeldControls::ListBoxSetCurrent(ListBox box, int index) {
    std::lock_guard lock(mutex_);
    auto& b = boxes_[At(box)];
    // On an empty list last is -1, so any index selects none. With 2 items, index 5 selects 1.
    const int last = static_cast<int>(b.items.size()) - 1;
    b.current = index < 0 ? kNoItem : std::min(index, last);
}

void HeldControls::SetEnabled(ListBox box, bool enabled) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].enabled = enabled;
}

bool HeldControls::IsEnabled(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].enabled;
}

void HeldControls::ListViewInsert(ListView view, int position, std::string_view title) {
    std::lock_guard lock(mutex_);
    auto& rows = views_[At(view)];
    rows.Insert(InsertionPoint(position, rows.size()), title);
}

void HeldControls::ListViewInsertEach(ListView view, int position, std::span<const std::string_view> titles) {
    {
        std::lock_guard lock(mutex_);
        auto& rows = views_[At(view)];
        // The point is recomputed as rows grow. At position -1 the titles append in order, but at
        // position 0 each goes before the one before it, so they end reversed.
        for (const std::string_view title : titles)
            rows.Insert(InsertionPoint(position, rows.size()), title);
    }
    for (size_t i = 0; i < titles.size(); ++i)
        ProcessPendingEvents();
}

Text HeldControls::ListViewItemText(ListView view, int row, int column) {
    std::lock_guard lock(mutex_);
    const auto& rows = views_[At(view)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return {};
    const auto r = static_cast<size_t>(row);
    const auto col = static_cast<size_t>(column);
    // Rows may have different column counts, and a column a row lacks reads as empty.
    return col < rows.ColumnCount(r) ? Text(rows.Cell(r, col)) : Text();
}

void HeldControls::ListViewSetItemText(ListView view, int row, int column, const Text& text) {
    std::lock_guard lock(mutex_);
    auto& rows = views_[At(view)];
    // A missing row or negative column is ignored without error.
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return;
    rows.SetCell(static_cast<size_t>(row), static_cast<size_t>(column), text);
}

int HeldControls::ListViewCount(ListView view) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(views_[At(view)].size());
}

void HeldControls::ListViewClear(ListView view) {
    std::lock_guard lock(mutex_);
    views_[At(view)].Clear();
}

void HeldControls::SetCaption(Caption caption, const Text& text) {
    std::lock_guard lock(mutex_);
    captions_[At(caption)] = text;
}

Text HeldControls::CaptionText(Caption caption) {
    std::lock_guard lock(mutex_);
    return captions_[At(caption)];
}

void HeldControls::SetEditText(EditBox edit, const Text& text) {
    std::lock_guard lock(mutex_);
    edits_[At(edit)] = text;
}

Text HeldControls::EditText(EditBox edit) {
    std::lock_guard lock(mutex_);
    return edits_[At(edit)];
}

void HeldControls::SetEnabled(Button button, bool enabled) {
    std::lock_guard lock(mutex_);
    buttons_[At(button)] = enabled;
}

bool HeldControls::IsEnabled(Button button) {
    std::lock_guard lock(mutex_);
    return buttons_[At(button)];
}

void HeldControls::StatusBarSetText(int part, const Text& text) {
    if (part != kStatusPart) return;
    // The listener is copied under the lock and called after it. A listener that sets the status
    // again therefore does not deadlock, and an OnStatus call during the callback does not change
    // the copy already taken.
    std::function<void(const Text&)> listener;
    {
        std::lock_guard lock(mutex_);
        status_ = text;
        listener = onStatus_;
    }
    if (listener) listener(text);
}

void HeldControls::OnStatus(std::function<void(const Text&)> listener) {
    std::lock_guard lock(mutex_);
    onStatus_ = std::move(listener);
}

Text HeldControls::StatusBarText(int part) {
    if (part != kStatusPart) return {};
    std::lock_guard lock(mutex_);
    return status_;
}

void HeldControls::Publish(Publication publication) {
    // The hook runs before the lock, so it may call lastDeals and the other readers. Those still
    // return the previous publication.
    Published(publication);
    std::lock_guard lock(mutex_);
    // WatchRefresh and ListedRefresh reach only the hook and are not kept.
    if (auto* deals = std::get_if<analysis::SnapshotPtr>(&publication)) deals_ = std::move(*deals);
    if (auto* comparison = std::get_if<analysis::ComparisonPtr>(&publication))
        comparison_ = std::move(*comparison);
    if (auto* ranking = std::get_if<analysis::RankingPtr>(&publication)) ranking_ = std::move(*ranking);
}

analysis::ComparisonPtr HeldControls::lastComparison() {
    std::lock_guard lock(mutex_);
    return comparison_;
}

analysis::RankingPtr HeldControls::lastRanking() {
    std::lock_guard lock(mutex_);
    return ranking_;
}

analysis::SnapshotPtr HeldControls::lastDeals() {
    std::lock_guard lock(mutex_);
    return deals_;
}

// The whole list is copied under one lock, so the result never mixes states from two writers.
std::vector<Text> HeldControls::Items(ListBox box) {
    std::lock_guard lock(mutex_);
    const auto& items = boxes_[At(box)].items;
    std::vector<Text> copy;
    copy.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        copy.emplace_back(items[i]);
    return copy;
}

std::vector<std::vector<Text>> HeldControls::Rows(ListView view) {
    std::lock_guard lock(mutex_);
    const auto& rows = views_[At(view)];
    // Each row gets only the columns it has, so rows can differ in length.
    std::vector<std::vector<Text>> copy(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t column = 0; column < rows.ColumnCount(r); ++column)
            copy[r].emplace_back(rows.Cell(r, column));
    }
    return copy;
}

}  // namespace tavro::controls
