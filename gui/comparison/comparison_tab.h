#pragma once

// 全服比价: one market across every server of the area, row by row as pages arrive, with a
// box plot of each server's unit prices.

#include <QAbstractTableModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

#ifndef Q_MOC_RUN
#include "analysis/comparison.h"
#endif

class QChartView;
class QBoxPlotSeries;
class QBarCategoryAxis;
class QCategoryAxis;

namespace tavro::gui {

class ComparisonModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kSortRole = Qt::UserRole;
    using QAbstractTableModel::QAbstractTableModel;
    void SetComparison(analysis::ComparisonPtr comparison);
    const analysis::ComparisonPtr& comparison() const { return comparison_; }
    // A stopped run's rows it never reached say so, instead of waiting for ever.
    void SetStopped(bool stopped);
    bool stopped() const { return stopped_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    analysis::ComparisonPtr comparison_;
    std::optional<analysis::FormKey> form_;
    bool stopped_ = false;
};

class ComparisonTab : public QWidget {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void()> start;
        std::function<void()> stop;
        // Selects the row's server in the main window and runs 成交量; why not, when it cannot.
        std::function<QString(const analysis::Comparison& comparison, const scrape::Text& serverKey)>
            queryServer;
    };
    ComparisonTab(Hooks hooks, QWidget* parent = nullptr);

    void Show(analysis::ComparisonPtr comparison);
    QString ExportCsv(const QString& path);

    QTableView* table() const { return table_; }
    QLabel* line() const { return line_; }
    QProgressBar* progress() const { return progress_; }
    QChartView* boxPlot() const { return chart_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    const std::vector<analysis::Box>& boxes() const { return boxes_; }
    // Under the box plot: the servers it leaves out, and why.
    QLabel* boxNote() const { return boxNote_; }

  private:
    void DrawBoxPlot();

    Hooks hooks_;
    ComparisonModel model_;
    QSortFilterProxyModel proxy_;
    std::vector<analysis::Box> boxes_;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* export_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* line_ = nullptr;
    QTableView* table_ = nullptr;
    QChartView* chart_ = nullptr;
    QLabel* boxNote_ = nullptr;
    QBoxPlotSeries* boxPlot_ = nullptr;
    QBarCategoryAxis* servers_ = nullptr;
    QCategoryAxis* prices_ = nullptr;
};

}  // namespace tavro::gui
