#pragma once

// 盯盘: the pinned selection's deal list again every few minutes, through the runner as every
// run is, never two at once; a line of the median with its quartile band over time.

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#ifndef Q_MOC_RUN
#include "analysis/watch.h"
#include "controls/action_context.h"
#endif

class QChartView;
class QAreaSeries;

class QLineSeries;
class QCategoryAxis;

namespace tavro::gui {

class MedianBand;

class WatchTab : public QWidget {
    Q_OBJECT
  public:
    // Refreshes run as every other run does, through the window's runner: `start` starts one
    // for a market, `stop` makes a running one stale. Each arrives back through Refreshed.
    struct Hooks {
        std::function<void(controls::Market market)> start;
        std::function<void()> stop;
    };
    explicit WatchTab(Hooks hooks, QWidget* parent = nullptr);
    ~WatchTab() override;

    // The selection to watch when a refresh interval is chosen (the analysis window's own).
    void SetTarget(analysis::SnapshotPtr snapshot);
    // Picks a choice of the interval box: 0 不刷新, 1 每 1 分钟, 2 每 5 分钟, 3 每 15 分钟.
    void Choose(int choice);
    // Starts a refresh when one is due; the tab's timer calls it every second.
    void Tick();
    // A refresh's result, on the window's thread.
    void Refreshed(analysis::SnapshotPtr snapshot);

    void SetClock(std::function<analysis::WatchClock::time_point()> now) { now_ = std::move(now); }

    const std::optional<analysis::WatchHistory>& history() const { return history_; }
    const analysis::WatchSchedule& schedule() const { return schedule_; }
    QLabel* change() const { return change_; }
    QComboBox* intervals() const { return intervals_; }
    QChartView* chart() const { return chart_; }
    QCategoryAxis* timeAxis() const { return times_; }
    // Writes the history as CSV; returns why it failed, or the empty string.
    QString ExportCsv(const QString& path);

  signals:
    // A refresh of the watched selection arrived whole.
    void refreshedDeals(analysis::SnapshotPtr snapshot);

  private:
    void Start();
    void Draw();

    Hooks hooks_;
    std::function<analysis::WatchClock::time_point()> now_;
    analysis::SnapshotPtr target_;
    std::optional<analysis::WatchHistory> history_;
    analysis::WatchSchedule schedule_;
    QComboBox* intervals_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* watched_ = nullptr;
    QLabel* change_ = nullptr;
    QChartView* chart_ = nullptr;
    QCategoryAxis* times_ = nullptr;
    QCategoryAxis* prices_ = nullptr;
    std::unique_ptr<MedianBand> band_;
    QTimer tick_;
};

}  // namespace tavro::gui
