#include "gui/analysis/deal_table_model.h"

#include <cmath>
#include <limits>

#include "analysis/exports.h"
#include "gui/shared/display.h"

namespace tavro::gui {
namespace {

QString Plain(double value) {
    return QString::fromStdString(analysis::PlainNumber(value));
}

}  // namespace

void DealTableModel::SetSnapshot(analysis::SnapshotPtr snapshot) {
    beginResetModel();
    snapshot_ = std::move(snapshot);
    rows_.clear();
    if (snapshot_) {
        rows_.reserve(snapshot_->rows.size());
        const std::span<const analysis::ParsedDeal> parsed = snapshot_->rows.parsed();
        for (size_t i = 0; i < snapshot_->rows.size(); ++i) {
            const analysis::DealRow& deal = snapshot_->rows[i];
            const analysis::ParsedDeal& price = parsed[i];
            const bool known = price.form != analysis::PriceForm::Unrecognised;
            rows_.push_back({Display(deal.title), Display(deal.unitPrice),
                             known ? price.value : std::numeric_limits<double>::quiet_NaN(),
                             known ? Display(price.unit) : QString(), price.amount, Display(deal.link)});
        }
    }
    endResetModel();
}

int DealTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DealTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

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
            // Unrecognised prices sort after every number.
            if (role == kSortRole)
                return std::isnan(row.value) ? std::numeric_limits<double>::infinity() : row.value;
            return std::isnan(row.value) ? QString() : Plain(row.value);
        case Unit:
            return row.unit;
        case Amount:
            if (role == kSortRole) return row.amount;
            return QString::number(row.amount, 'f', 2);
        case Link:
            return row.link;
        default:
            return {};
    }
}

QVariant DealTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return Utf8(analysis::kDealColumns[static_cast<size_t>(section)]);
}

bool DealTableModel::Less(int a, int b, int column) const {
    const Row& x = rows_[static_cast<size_t>(a)];
    const Row& y = rows_[static_cast<size_t>(b)];
    // Unrecognised prices sort after every number, as their sort role says.
    auto value = [](double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; };
    switch (column) {
        case Title:
            return x.title < y.title;
        case UnitPrice:
            return x.unitPrice < y.unitPrice;
        case Value:
            return value(x.value) < value(y.value);
        case Unit:
            return x.unit < y.unit;
        case Amount:
            return x.amount < y.amount;
        case Link:
            return x.link < y.link;
        default:
            return a < b;
    }
}

std::string_view DealTableModel::LinkBytes(int row) const {
    return snapshot_->rows[static_cast<size_t>(row)].link;
}

}  // namespace tavro::gui
