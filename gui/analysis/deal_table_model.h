#pragma once

// The deals of one snapshot as a table: a model over the snapshot's rows with each row's
// price understood and its texts decoded once, so sorting and filtering 10000 rows never
// decodes again. Numbers sort as numbers (Qt::UserRole).

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringMatcher>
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
    // Whether row a sorts before row b by `column`, on the values themselves: what sorting
    // 10000 rows asks about 130,000 times, without a QVariant each time.
    bool Less(int a, int b, int column) const;
    const QString& TitleOf(int row) const { return rows_[static_cast<size_t>(row)].title; }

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
};

// The table as shown: filtered by title, sorted on the model's own values.
class DealSortProxy : public QSortFilterProxyModel {
  public:
    explicit DealSortProxy(const DealTableModel& deals) : deals_(deals) {}

    // Shows the rows whose title holds `text`, letters in either case; all for the empty text.
    void SetTitleFilter(const QString& text) {
        matcher_.setPattern(text);
        matcher_.setCaseSensitivity(Qt::CaseInsensitive);
        invalidateFilter();
    }

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        return deals_.Less(left.row(), right.row(), left.column());
    }
    // The titles as they are, searched with one matcher: no QVariant and no pattern per row.
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        return matcher_.pattern().isEmpty() || matcher_.indexIn(deals_.TitleOf(row)) >= 0;
    }

  private:
    const DealTableModel& deals_;
    QStringMatcher matcher_;
};

}  // namespace tavro::gui
