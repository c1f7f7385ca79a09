#pragma once

// The deals of one snapshot as a table: a model over the snapshot's rows with each row's
// price understood and its texts decoded once, so sorting and filtering 10000 rows never
// decodes again. Numbers sort as numbers (Qt::UserRole).

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

#ifndef Q_MOC_RUN
#include "analysis/deal_snapshot.h"
#include "analysis/price.h"
#endif

namespace tavro::gui {

class DealTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Title, UnitPrice, Value, Unit, Amount, Link, ColumnCount };
    static constexpr int kSortRole = Qt::UserRole;

    explicit DealTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetSnapshot(analysis::SnapshotPtr snapshot);
    const analysis::SnapshotPtr& snapshot() const { return snapshot_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row's link as the page gave it (GBK).
    std::string_view LinkBytes(int row) const;
    // What a column sorts on, read without a QVariant: sorting 10000 rows asks 130,000 times.
    static bool SortsAsNumber(int column) { return column == Value || column == Amount; }
    // Unrecognised prices sort after every number.
    double NumberOf(int row, int column) const;
    const QString& TextOf(int row, int column) const;
    // Every title case-folded, one after another in one block with a U+0000 after each (which
    // no typed filter holds), and where each begins: a filter is one search through them.
    const std::u16string& FoldedTitles() const { return foldedTitles_; }
    const std::vector<size_t>& FoldedTitleStarts() const { return foldedTitleStarts_; }

  private:
    struct Row {
        QString title;
        QString unitPrice;
        double value;  // NaN when the price is not recognised
        QString unit;
        double amount;
        QString link;
    };
    analysis::SnapshotPtr snapshot_;
    std::vector<Row> rows_;
    std::u16string foldedTitles_;
    std::vector<size_t> foldedTitleStarts_;
};

// The table as shown: the model's rows filtered by title and sorted on the model's own values,
// kept as a list of the model's rows in the order shown. A sort orders the shown rows' keys
// once (numbers as doubles, texts as strings), stably in either direction; a filter is one
// search of the folded titles.
class DealSortProxy : public QAbstractProxyModel {
    Q_OBJECT
  public:
    explicit DealSortProxy(DealTableModel& deals, QObject* parent = nullptr);

    // Shows the rows whose title holds `text`, letters in either case; all for the empty text.
    void SetTitleFilter(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Column -1: the page's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    // The shown rows as the filter picks them, in the page's order.
    std::vector<int> Filtered() const;
    // `rows` in the current sort's order, rows that tie keeping the order they had (so a sort
    // by one column, then another, orders by both).
    void Order(std::vector<int>& rows) const;
    // Whether model row a goes before row b by the current sort alone.
    bool Before(int a, int b) const;
    // Shows `rows` (in order), keeping the selection and the current row on the rows still shown.
    void Show(std::vector<int> rows);
    void Rebuild();

    DealTableModel& deals_;
    std::u16string pattern_;  // case-folded; empty: no filter
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> shown_;  // model row of each shown row
    std::vector<int> at_;     // shown row of each model row, -1 when filtered out
};

}  // namespace tavro::gui
