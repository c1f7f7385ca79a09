#pragma once

// Item models that keep every item's original bytes and decode them only to show them, so a
// list gives back exactly what was put in, also bytes that are not valid GBK.

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QStringList>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scrape/text.h"

namespace tavro::gui {

class TextListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit TextListModel(bool checkable, QObject* parent = nullptr)
        : QAbstractListModel(parent), checkable_(checkable) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Append(std::vector<scrape::Text> texts);
    // Texts that `keeper` keeps alive (a snapshot's rows), kept as views with it: a list of
    // 10000 deal links holds no copy of them.
    void Append(std::span<const std::string_view> texts, std::shared_ptr<const void> keeper);
    void Clear();
    int count() const { return static_cast<int>(items_.size()); }
    std::string_view text(int row) const { return items_[static_cast<size_t>(row)]; }

  private:
    void Reserve(size_t more);

    std::vector<std::string_view> items_;
    // What the items view: texts given as strings (a deque, so they never move) and the keepers
    // of texts given as views.
    std::deque<scrape::Text> owned_;
    std::vector<std::shared_ptr<const void>> keepers_;
    mutable std::unordered_map<int, QString> shown_;  // decoded the first time they are painted
    bool checkable_;
};

class RowsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit RowsModel(QStringList headers, QObject* parent = nullptr)
        : QAbstractTableModel(parent), headers_(std::move(headers)) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Inserts each title in turn at `position` (past the end or negative: appended), as one
    // change for the view.
    void Insert(int position, std::vector<scrape::Text> titles);
    void SetCell(int row, int column, const scrape::Text& text);
    void Clear();
    int count() const { return static_cast<int>(rows_.size()); }
    scrape::Text cell(int row, int column) const;

  private:
    // The first column apart from the rest: most lists have no other, and a row of one
    // column then needs no allocation of its own.
    struct Row {
        scrape::Text title;
        std::vector<scrape::Text> more;  // columns 1, 2, ...
    };
    std::deque<Row> rows_;  // inserting near the front stays cheap
    QStringList headers_;
};

}  // namespace tavro::gui
