#pragma once

// 行情分析: the latest query's deals as a trader reads them — the price with its spread and
// sample size, a sortable and filterable table, the distribution, CSV export and copy. It
// follows each completed query until the user pins it. Page text is plain text throughout.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

#include "gui/analysis/deal_table_model.h"
#include "gui/comparison/comparison_tab.h"
#include "gui/history/history_tab.h"
#include "gui/ranking/ranking_tab.h"
#include "gui/watch/watch_tab.h"
#ifndef Q_MOC_RUN
#include "analysis/statistics.h"
#include "net/site.h"
#endif

class QChartView;
class QChart;
class QLineSeries;
class QCategoryAxis;

namespace tavro::gui {

// What the analysis window needs of the program around it.
struct AnalysisSetup {
    net::SiteHosts site;
    std::function<void(const scrape::Text& url)> openInBrowser;
    ComparisonTab::Hooks comparison;
    WatchTab::Hooks watch;
    HistoryTab::Hooks history;  // `current` is the window's own
};

class AnalysisWindow : public QWidget {
    Q_OBJECT
  public:
    explicit AnalysisWindow(AnalysisSetup setup, QWidget* parent = nullptr);

    // What an action published, shown in the tab it belongs to and remembered when recording
    // is on: the one call through which the main window hands its results over.
    void Take(const controls::Publication& publication);
    // Waits, at most `longestMs`, until what was handed to the market memory is in its file.
    void Settle(qint64 longestMs);
    // A completed query: shown unless the window is pinned.
    void Follow(analysis::SnapshotPtr snapshot);
    void Show(analysis::SnapshotPtr snapshot);
    bool pinned() const { return pin_->isChecked(); }
    void ShowComparison(analysis::ComparisonPtr comparison) { comparison_->Show(std::move(comparison)); }
    void ShowRanking(analysis::RankingPtr ranking) { ranking_->Show(std::move(ranking)); }
    ComparisonTab* comparisonTab() const { return comparison_; }
    RankingTab* rankingTab() const { return ranking_; }
    WatchTab* watchTab() const { return watch_; }
    HistoryTab* historyTab() const { return history_; }
    const analysis::SnapshotPtr& snapshot() const { return model_.snapshot(); }
    const analysis::DealStatistics& statistics() const { return statistics_; }

    // Writes every deal to `path` (through a temporary file beside it, renamed at the end);
    // returns why it failed, or the empty string. The message line says either.
    QString ExportCsv(const QString& path);
    // The file name the export offers: <游戏>-<区>-<服>-<yyyyMMdd-HHmmss>.csv.
    QString DefaultExportName() const;
    // The selected rows, tab-separated, a header line first; what Ctrl+C copies.
    QString SelectedRowsText() const;

    QTableView* table() const { return table_; }
    QAbstractItemModel* rows() { return &proxy_; }
    QLineEdit* filter() const { return filter_; }
    QLabel* shownCount() const { return shownCount_; }
    QLabel* message() const { return message_; }
    QComboBox* forms() const { return forms_; }
    QTabWidget* tabs() const { return tabs_; }
    QChart* histogramChart() const;
    const analysis::Histogram& histogram() const { return histogram_; }
    // The value label of a statistics caption ("中位单价", …).
    QLabel* value(const QString& caption) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    analysis::SnapshotPtr latest_;  // the newest query's, shown again when the pin is let go
    QWidget* BuildMarketTab();
    void ShowForm(int index);
    void ShowStatistics();
    void DrawHistogram();
    void UpdateShownCount();
    void UpdateDataTime();
    void OpenRow(const QModelIndex& index);
    void CopySelection();
    void Export();

    AnalysisSetup setup_;
    DealTableModel model_;
    DealSortProxy proxy_{model_};
    analysis::DealStatistics statistics_;
    analysis::Histogram histogram_;
    int form_ = -1;  // index into statistics_.forms, -1 for none

    QTabWidget* tabs_ = nullptr;
    ComparisonTab* comparison_ = nullptr;
    RankingTab* ranking_ = nullptr;
    WatchTab* watch_ = nullptr;
    HistoryTab* history_ = nullptr;
    QLabel* dataTime_ = nullptr;
    QLabel* state_ = nullptr;
    QComboBox* forms_ = nullptr;
    QCheckBox* pin_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* message_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* shownCount_ = nullptr;
    QTableView* table_ = nullptr;
    QChartView* chart_ = nullptr;
    QLineSeries* bars_ = nullptr;    // the histogram's outline, under its area
    QLineSeries* median_ = nullptr;  // the median's mark
    QCategoryAxis* priceAxis_ = nullptr;
    QCategoryAxis* countAxis_ = nullptr;
    // The panel's values, in the order of their tables: no lookup by caption that could miss.
    std::vector<QLabel*> dealValues_;  // a line a figure of the whole deal list
    std::vector<QLabel*> formValues_;  // a line a figure of the table, null where the panel has none
    QTimer clock_;
};

}  // namespace tavro::gui
