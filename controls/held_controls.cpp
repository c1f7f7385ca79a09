#include "controls/held_controls.h"

#include <algorithm>

#include "controls/initial_texts.h"

namespace tavro::controls {
namespace {

template <typename Enum>
size_t At(Enum e) {
    return static_cast<size_t>(e);
}

}  // namespace

HeldControls::HeldControls() {
    buttons_.fill(true);
    edits_[At(EditBox::游戏全名搜索)] = InitialSearchText();
    status_ = InitialStatusText();
}

void HeldControls::ListBoxAdd(ListBox box, std::string_view text) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].items.emplace_back(text);
}

void HeldControls::ListBoxClear(ListBox box) {
    std::lock_guard lock(mutex_);
    boxes_[At(box)].items.clear();
    boxes_[At(box)].current = kNoItem;
}

int HeldControls::ListBoxCount(ListBox box) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(boxes_[At(box)].items.size());
}

Text HeldControls::ListBoxItemText(ListBox box, int index) {
    std::lock_guard lock(mutex_);
    const auto& items = boxes_[At(box)].items;
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return {};
    return items[static_cast<size_t>(index)];
}

int HeldControls::ListBoxSelectByText(ListBox box, const Text& text) {
    std::lock_guard lock(mutex_);
    auto& b = boxes_[At(box)];
    const auto found = std::find_if(b.items.begin(), b.items.end(), [&](const Text& item) {
        return scrape::StartsWithIgnoringCase(item, text);
    });
    if (found == b.items.end()) return kNoItem;
    b.current = static_cast<int>(found - b.items.begin());
    return b.current;
}

int HeldControls::ListBoxCurrent(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].current;
}

void HeldControls::ListBoxSetCurrent(ListBox box, int index) {
    std::lock_guard lock(mutex_);
    auto& b = boxes_[At(box)];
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
    const size_t at = position < 0 ? rows.size() : std::min(static_cast<size_t>(position), rows.size());
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), Row{Text(title)});
}

Text HeldControls::ListViewItemText(ListView view, int row, int column) {
    std::lock_guard lock(mutex_);
    const auto& rows = views_[At(view)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return {};
    const Row& r = rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : Text();
}

void HeldControls::ListViewSetItemText(ListView view, int row, int column, const Text& text) {
    std::lock_guard lock(mutex_);
    auto& rows = views_[At(view)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return;
    Row& r = rows[static_cast<size_t>(row)];
    if (r.size() <= static_cast<size_t>(column)) r.resize(static_cast<size_t>(column) + 1);
    r[static_cast<size_t>(column)] = text;
}

int HeldControls::ListViewCount(ListView view) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(views_[At(view)].size());
}

void HeldControls::ListViewClear(ListView view) {
    std::lock_guard lock(mutex_);
    views_[At(view)].clear();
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
    Published(publication);
    std::lock_guard lock(mutex_);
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

std::vector<Text> HeldControls::Items(ListBox box) {
    std::lock_guard lock(mutex_);
    return boxes_[At(box)].items;
}

std::vector<std::vector<Text>> HeldControls::Rows(ListView view) {
    std::lock_guard lock(mutex_);
    return {views_[At(view)].begin(), views_[At(view)].end()};
}

}  // namespace tavro::controls
