/*
 * Turns a query snapshot's deals into table rows and filters and sorts them for display.
 * DealTableModel keeps one display row per deal and a case-folded copy of every title, joined into
 * one buffer with each title's start offset. DealSortProxy sits over it and keeps `shown_` (proxy
 * row to model row) and `at_` (model row to proxy row, or -1 when hidden), the two kept inverse to
 * each other. A model reset resets the proxy and rebuilds both from scratch. A filter change keeps
 * the order of rows still shown, a sort reorders only the rows shown, and both carry persistent
 * indexes such as the selection across the change.
 */
#include "gui/analysis/deal_table_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "analysis/exports.h"
#include "gui/shared/display.h"

namespace tavro::gui {
namespace {

// Formats a number through analysis::PlainNumber, so the table shows values the same way the
// exports do.
QString Plain(double value) {
    return QString::fromStdString(analysis::PlainNumber(value));
}

}  // namespace

// Replaces every row inside one reset. With a null snapshot the model is left empty. Otherwise
// deal i becomes row i, read side by side with the i-th parsed price.
void DealTableModel::SetSnapshot(analysis::SnapshotPtr snapshot) {
    beginResetModel();
    snapshot_ = std::move(snapshot);
    rows_.clear();
    foldedTitles_.clear();
    foldedTitleStarts_.clear();
    if (snapshot_) {
        rows_.reserve(snapshot_->rows.size());
        const std::span<const analysis::ParsedDeal> parsed = snapshot_->rows.parsed();
        for (size_t i = 0; i < snapshot_->rows.size(); ++i) {
            const analysis::DealRow& deal = snapshot_->rows[i];
            const analysis::ParsedDeal& price = parsed[i];
            // An unrecognised price form gets a NaN value and an empty unit, which show as blank
            // cells.
            const bool known = price.form != analysis::PriceForm::Unrecognised;
            rows_.push_back({Display(deal.title), Display(deal.unitPrice),
                             known ? price.value : std::numeric_limits<double>::quiet_NaN(),
                             known ? Display(price.unit) : QString(), price.amount, Display(deal.link)});
            // Titles are folded and stored end to end, each followed by a NUL, with its start in
            // code units. For example, "Ab" and "c" give "ab\0c\0" with starts {0, 3}.
            const QString folded = rows_.back().title.toCaseFolded();
            foldedTitleStarts_.push_back(foldedTitles_.size());
            foldedTitles_.append(reinterpret_cast<const char16_t*>(folded.utf16()),
                                 static_cast<size_t>(folded.size()));
            foldedTitles_.push_back(u'\0');
        }
    }
    // Ending the reset is what makes the proxy run Rebuild, through the connection in its
    // constructor.
    endResetModel();
}

int DealTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DealTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Right-aligns the two numeric columns. Display, tooltip and kSortRole give the same text, except
// that kSortRole gives a number for Value and Amount.
QVariant DealTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == Value || index.column() == Amount;
        return number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    if (role != Qt::DisplayRole && role != kSortRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case Title:
            return row.title;
        case UnitPrice:
            return row.unitPrice;
        case Value:
            if (role == kSortRole) return NumberOf(index.row(), Value);
            return std::isnan(row.value) ? QString() : Plain(row.value);
        case Unit:
            return row.unit;
        case Amount:
            if (role == kSortRole) return NumberOf(index.row(), Amount);
            // Amount is shown with two decimals, so 3 reads "3.00".
            return std::isnan(row.amount) ? QString() : QString::number(row.amount, 'f', 2);
        case Link:
            return row.link;
        default:
            return {};
    }
}

// Horizontal display headers come from analysis::kDealColumns, in the same column order. Anything
// else is left to the base class.
QVariant DealTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return Utf8(analysis::kDealColumns[static_cast<size_t>(section)]);
}

// Any column other than Value reads the amount. NaN becomes +infinity, so unknown values sort
// after every number in ascending order and first in descending order. It also keeps the
// comparisons a strict weak ordering, which NaN would break.
double DealTableModel::NumberOf(int row, int column) const {
    const Row& r = rows_[static_cast<size_t>(row)];
    const double value = column == Value ? r.value : r.amount;
    return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

// Any column without its own text, Title included, falls back to the title.
const QString& DealTableModel::TextOf(int row, int column) const {
    const Row& r = rows_[static_cast<size_t>(row)];
    switch (column) {
        case UnitPrice:
            return r.unitPrice;
        case Unit:
            return r.unit;
        case Link:
            return r.link;
        default:
            return r.title;
    }
}

// Reads the snapshot directly, so it needs a non-null snapshot and a row in range.
std::string_view DealTableModel::LinkBytes(int row) const {
    return snapshot_->rows[static_cast<size_t>(row)].link;
}

// The proxy holds the model by reference and mirrors the model's reset as its own. Rebuild must
// run between the proxy's begin and end of the reset, after the model's rows have changed.
DealSortProxy::DealSortProxy(DealTableModel& deals, QObject* parent)
    : QAbstractProxyModel(parent), deals_(deals) {
    setSourceModel(&deals_);
    connect(&deals_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&deals_, &QAbstractItemModel::modelReset, this, [this] {
        Rebuild();
        endResetModel();
    });
    Rebuild();
}

// The full recomputation: filter, then sort, then size `at_` to the model's row count and fill in
// the places of the shown rows.
void DealSortProxy::Rebuild() {
    shown_ = Filtered();
    Order(shown_);
    at_.assign(static_cast<size_t>(deals_.rowCount()), -1);
    for (size_t i = 0; i < shown_.size(); ++i)
        at_[static_cast<size_t>(shown_[i])] = static_cast<int>(i);
}

// The pattern is folded the same way the titles are. An unchanged pattern returns before any
// layout signal is sent.
void DealSortProxy::SetTitleFilter(const QString& text) {
    const QString folded = text.toCaseFolded();
    std::u16string pattern(reinterpret_cast<const char16_t*>(folded.utf16()),
                           static_cast<size_t>(folded.size()));
    if (pattern == pattern_) return;
    pattern_ = std::move(pattern);
    // Rows still shown keep their order; rows shown anew go in by the sort, after the rows they
    // tie with: the table does not reshuffle under the user as a filter is typed.
    const std::vector<int> wanted = Filtered();
    std::vector<char> isWanted(at_.size(), 0);
    for (const int row : wanted)
        isWanted[static_cast<size_t>(row)] = 1;
    std::vector<int> kept;
    for (const int row : shown_) {
        if (isWanted[static_cast<size_t>(row)]) kept.push_back(row);
    }
    std::vector<int> added;
    for (const int row : wanted) {
        // A negative `at_` marks a row that the previous filter hid.
        if (at_[static_cast<size_t>(row)] < 0) added.push_back(row);
    }
    Order(added);
    std::vector<int> rows;
    rows.reserve(wanted.size());
    // `kept` is already in sort order as a subsequence of `shown_`. std::merge takes from the
    // first range on ties, which puts newly shown rows after the rows they tie with.
    std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(rows),
               [this](int a, int b) { return Before(a, b); });
    Show(std::move(rows));
}

// With no valid sort column, rows compare by model index. Text columns use QString::compare, which
// is case-sensitive and goes by code unit.
bool DealSortProxy::Before(int a, int b) const {
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    if (sortColumn_ < 0 || sortColumn_ >= DealTableModel::ColumnCount) return a < b;
    if (DealTableModel::SortsAsNumber(sortColumn_)) {
        const double x = deals_.NumberOf(a, sortColumn_);
        const double y = deals_.NumberOf(b, sortColumn_);
        return descending ? x > y : x < y;
    }
    const int order = QString::compare(deals_.TextOf(a, sortColumn_), deals_.TextOf(b, sortColumn_));
    return descending ? order > 0 : order < 0;
}

// An empty pattern shows every row in model order. Otherwise each row comes out at most once, in
// ascending order. The NUL after each title stops a match from running into the next title, unless
// the pattern itself holds a NUL.
std::vector<int> DealSortProxy::Filtered() const {
    std::vector<int> rows;
    if (pattern_.empty()) {
        rows.resize(static_cast<size_t>(deals_.rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    // One search through every title's bytes; a hit at an odd byte straddles two code units
    // and is no hit. After a hit the search goes on at the next title.
    const std::u16string& titles = deals_.FoldedTitles();
    const std::vector<size_t>& starts = deals_.FoldedTitleStarts();
    const char* const bytes = reinterpret_cast<const char*>(titles.data());
    const size_t size = titles.size() * sizeof(char16_t);
    const size_t patternSize = pattern_.size() * sizeof(char16_t);
    size_t from = 0;
    while (from < size) {
        const void* hit = memmem(bytes + from, size - from, pattern_.data(), patternSize);
        if (hit == nullptr) break;
        const auto at = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
        if (at % sizeof(char16_t) != 0) {
            from = at + 1;
            continue;
        }
        // The title holding a hit is the last start at or before it. For "c" in "ab\0c\0", the hit
        // is at byte 6, which is code unit 3. upper_bound over {0, 3} lands at the end, so this is
        // row 1, and the search stops.
        const auto next = std::upper_bound(starts.begin(), starts.end(), at / sizeof(char16_t));
        rows.push_back(static_cast<int>(next - starts.begin()) - 1);
        if (next == starts.end()) break;
        from = *next * sizeof(char16_t);
    }
    return rows;
}

// With no valid column, rows go in ascending model order. Numeric columns sort on precomputed
// keys, and text columns use a stable sort through Before. Either way tied rows keep the order
// they came in.
void DealSortProxy::Order(std::vector<int>& rows) const {
    if (sortColumn_ < 0 || sortColumn_ >= DealTableModel::ColumnCount) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    if (DealTableModel::SortsAsNumber(sortColumn_)) {
        // The keys side by side with their places: the sort reads no model row, and a tie is
        // broken by the place, which keeps the order the rows had.
        const bool descending = sortOrder_ == Qt::DescendingOrder;
        std::vector<std::pair<double, int>> keys;
        keys.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys.emplace_back(deals_.NumberOf(rows[i], sortColumn_), static_cast<int>(i));
        std::sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
            if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
            return a.second < b.second;
        });
        std::vector<int> ordered(rows.size());
        for (size_t i = 0; i < keys.size(); ++i)
            ordered[i] = rows[static_cast<size_t>(keys[i].second)];
        rows = std::move(ordered);
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return Before(a, b); });
}

// Persistent indexes are read against the old `shown_` before it is replaced. Each keeps its model
// row and column. A row that is no longer shown gets an invalid index, so a selection survives
// sorting and loses only the rows filtered out.
void DealSortProxy::Show(std::vector<int> rows) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<int, int>> sources;  // model row and column of each
    sources.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.emplace_back(shown_[static_cast<size_t>(index.row())], index.column());
    shown_ = std::move(rows);
    std::fill(at_.begin(), at_.end(), -1);
    for (size_t i = 0; i < shown_.size(); ++i)
        at_[static_cast<size_t>(shown_[i])] = static_cast<int>(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [row, column] : sources) {
        const int at = at_[static_cast<size_t>(row)];
        after << (at < 0 ? QModelIndex() : createIndex(at, column));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Sorts only the rows currently shown and leaves the filter as it was. Because ties keep their
// order, sorting by a new column keeps the previous column's order within equal keys.
void DealSortProxy::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    std::vector<int> rows = shown_;
    Order(rows);
    Show(std::move(rows));
}

int DealSortProxy::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int DealSortProxy::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DealTableModel::ColumnCount;
}

// A flat table: only top-level indexes inside the shown rows and the columns are valid.
QModelIndex DealSortProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex DealSortProxy::parent(const QModelIndex&) const {
    return {};
}

bool DealSortProxy::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && !shown_.empty();
}

// Indexes from another model, or rows past the shown count, map to nothing.
QModelIndex DealSortProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= rowCount()) return {};
    return deals_.index(shown_[static_cast<size_t>(proxyIndex.row())], proxyIndex.column());
}

// A row hidden by the filter has no proxy index.
QModelIndex DealSortProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || static_cast<size_t>(sourceIndex.row()) >= at_.size()) return {};
    const int at = at_[static_cast<size_t>(sourceIndex.row())];
    return at < 0 ? QModelIndex() : createIndex(at, sourceIndex.column());
}

QVariant DealSortProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    // The columns' names whatever is shown, even when the filter leaves no row.
    if (orientation == Qt::Horizontal) return deals_.headerData(section, orientation, role);
    return QAbstractItemModel::headerData(section, orientation, role);
}

}  // namespace tavro::gui
