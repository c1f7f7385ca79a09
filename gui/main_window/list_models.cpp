/*
 * Two Qt item models keep scraped texts as their raw bytes and turn them into QStrings only when a
 * view asks to paint them. TextListModel stores one string_view per row in items_. Each view
 * points either into owned_, a deque of texts it was handed, or into memory held alive by a shared
 * keeper. It caches each decoded row in shown_ until Clear. RowsModel keeps a title plus further
 * columns per row in a deque. Insert, SetCell and Clear bracket every change with Qt's begin/end
 * calls or dataChanged, so attached views stay in step.
 */
#include "gui/main_window/list_models.h"

#include <algorithm>

#include "gui/shared/display.h"

namespace tavro::gui {

int TextListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, any valid parent has none.
    return parent.isValid() ? 0 : count();
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const std::string_view item = items_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: {
            // Display, accessibility and tooltip share one decoded string per row, made on first
            // request. Rows only ever grow at the end until Clear, so a cached row never refers to
            // another item.
            auto shown = shown_.find(index.row());
            if (shown == shown_.end()) shown = shown_.emplace(index.row(), Display(item)).first;
            return shown->second;
        }
        case Qt::CheckStateRole:
            // A checkable list answers every item as unchecked.
            if (checkable_) return Qt::Unchecked;  // the marks are never read or set
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags TextListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (checkable_) f |= Qt::ItemIsUserCheckable;
    return f;
}

void TextListModel::Reserve(size_t more) {
    // Grown geometrically: a list filled by many small batches is not copied whole for each.
    if (items_.capacity() < items_.size() + more)
        items_.reserve(std::max(items_.size() + more, 2 * items_.capacity()));
}

void TextListModel::Append(std::vector<scrape::Text> texts) {
    if (texts.empty()) return;
    const int first = count();
    // The view is told first, with the new rows' range: count 5 and 3 texts gives rows 5 to 7. An
    // empty batch already returned, so the range is never inverted.
    beginInsertRows({}, first, first + static_cast<int>(texts.size()) - 1);
    Reserve(texts.size());
    for (auto& t : texts)
        items_.push_back(owned_.emplace_back(std::move(t)));
    endInsertRows();
}

void TextListModel::Append(std::span<const std::string_view> texts, std::shared_ptr<const void> keeper) {
    if (texts.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + static_cast<int>(texts.size()) - 1);
    Reserve(texts.size());
    items_.insert(items_.end(), texts.begin(), texts.end());
    // Only a keeper different from the last one is added, compared by pointer, so many batches
    // from one snapshot hold it once.
    if (keepers_.empty() || keepers_.back() != keeper) keepers_.push_back(std::move(keeper));
    endInsertRows();
}

void TextListModel::Clear() {
    if (items_.empty()) return;
    beginResetModel();
    // A long list's items are let go with it, not kept for the next fill.
    std::vector<std::string_view>().swap(items_);
    // Owned texts, keepers and decoded rows go together, after the views that referred to them.
    owned_.clear();
    keepers_.clear();
    shown_.clear();
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    // Any cell a row does not hold shows as an empty text.
    return Display(cell(index.row(), index.column()));
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

void RowsModel::Insert(int position, std::vector<scrape::Text> titles) {
    size_t next = 0;
    while (next < titles.size()) {
        // Example of the append branch: count 3, position 5, four titles gives take = min(4,
        // 5-3+1) = 3, so rows 3 to 5. On the next pass count is 6, so the fourth title goes in at
        // 5.
        const int before = count();
        if (position < 0 || position >= before) {
            // Appending: every title while the position stays past the end, in order.
            const size_t take =
                position < 0 ? titles.size() - next
                             : std::min(titles.size() - next, static_cast<size_t>(position - before + 1));
            beginInsertRows({}, before, before + static_cast<int>(take) - 1);
            for (size_t k = 0; k < take; ++k)
                rows_.push_back({std::move(titles[next++]), {}});
            endInsertRows();
            continue;
        }
        // Inside the list, one title after the other at the same position ends in reverse order.
        const int n = static_cast<int>(titles.size() - next);
        beginInsertRows({}, position, position + n - 1);
        auto at = rows_.begin() + position;
        while (next < titles.size())
            at = rows_.insert(at, Row{std::move(titles[next++]), {}});
        endInsertRows();
    }
}

void RowsModel::SetCell(int row, int column, const scrape::Text& text) {
    // Out-of-range cells are ignored; columns are bounded by the headers.
    if (row < 0 || row >= count() || column < 0 || column >= columnCount()) return;
    Row& r = rows_[static_cast<size_t>(row)];
    if (column == 0) {
        r.title = text;
    } else {
        const auto at = static_cast<size_t>(column) - 1;
        // The row's extra columns grow to reach this one; skipped columns stay empty texts.
        if (r.more.size() <= at) r.more.resize(at + 1);
        r.more[at] = text;
    }
    emit dataChanged(index(row, column), index(row, column));
}

void RowsModel::Clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

scrape::Text RowsModel::cell(int row, int column) const {
    if (row < 0 || row >= count() || column < 0) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    if (column == 0) return r.title;
    const auto at = static_cast<size_t>(column) - 1;
    return at < r.more.size() ? r.more[at] : scrape::Text();
}

}  // namespace tavro::gui
