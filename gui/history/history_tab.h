#pragma once

// 历史: the market memory in the window. Recording (off until the user turns it on) keeps every
// completed query, comparison and watch refresh in the history file through the core's
// recorder, which also judges alerts; the watchlist refreshes several markets on the core's
// schedule through the runner; the chosen one is charted. This tab gathers input and
// presents: the table, the chart and the alert editor are widgets of their own.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#ifndef Q_MOC_RUN
#include "controls/action_context.h"
#include "history/remember.h"
#include "history/schedule.h"
#include "history/store.h"
#endif

class QChartView;
class QComboBox;
class QDoubleSpinBox;
class QSplitter;
class QTableWidget;

namespace tavro::gui {

class AlertEditor;
class HistoryChart;
class WatchlistTable;

class HistoryTab : public QWidget {
    Q_OBJECT
  public:
    struct Hooks {
        // Starts a refresh of one watchlist market through the runner; stops them all.
        std::function<void(controls::Market market)> start;
        std::function<void()> stop;
        // The market the analysis window shows, for 加入当前市场.
        std::function<analysis::SnapshotPtr()> current;
        // The history file until the user chooses another (the demo keeps one of its own).
        std::filesystem::path defaultFile = history::DefaultPath();
        // How an alert reaches the desktop; false when it could not.
        std::function<bool(const QString& summary, const QString& body)> notify = {};
    };
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit HistoryTab(Hooks hooks, QWidget* parent = nullptr);
    ~HistoryTab() override;

    // The first time the analysis window opens: the settings and the file are read, and the
    // watchlist runs as the user left it. Never at start: the program reads nothing then.
    void Activate();
    // Recording on or off, and the file it goes to (kept in the settings). A file that cannot
    // be used changes nothing, and the tab says why.
    void SetRecording(bool on);
    void UseFile(const QString& path);
    // A completed query, or the 盯盘 tab's refresh: kept when recording is on.
    void Offer(const analysis::SnapshotPtr& snapshot, history::Source source);
    // A finished comparison: each server it reached, when recording is on.
    void Offer(const analysis::ComparisonPtr& comparison);
    // A watchlist market's refresh, on the window's thread; its place goes to the next due one.
    void Refreshed(analysis::SnapshotPtr snapshot);
    // Starts the refreshes that are due, the most overdue first; the tab's timer calls it
    // every second.
    void Tick();

    void SetClock(Clock clock) { now_ = std::move(clock); }
    // How an alert reaches the desktop; false when it could not.
    void SetNotifier(std::function<bool(const QString&, const QString&)> notify) {
        notify_ = std::move(notify);
    }
    void AddCurrent();
    // Adds a market to the watchlist (or changes its interval); false when it cannot be kept.
    bool AddMarket(const analysis::Market& market, std::chrono::minutes every);
    void SetAlertOfSelected(std::optional<history::Alert> alert);
    void SelectRow(int row);
    void SetRange(int choice);
    // Writes the selected market's series as CSV; returns why it failed, or the empty string.
    QString ExportCsv(const QString& path);
    // Waits until every refresh handed to the recorder is in the file, or `longestMs` passed.
    void WaitRecorded(qint64 longestMs = 60000);

    QCheckBox* record() const { return record_; }
    QTableWidget* watchlist() const;
    QLabel* message() const { return message_; }
    QLabel* file() const { return file_; }
    QChartView* priceChart() const;
    QChartView* volumeChart() const;
    QDoubleSpinBox* alertThreshold() const;
    QComboBox* alertDirection() const;
    QSplitter* splitter() const { return splitter_; }
    const std::optional<history::Series>& shownSeries() const { return series_; }
    bool storeOpen() const { return store_ != nullptr; }
    int inFlight() const { return static_cast<int>(schedule_.running()); }
    // Markets that missed a whole interval of theirs at their last refresh.
    int lateMarkets() const { return static_cast<int>(schedule_.late()); }

  private:
    bool Open(const QString& path);
    void Close(const QString& why);
    void Reload();
    void FillRow(int row);
    void DrawSelected();
    void Recorded(history::Recorder::Done done);
    void Say(const QString& text);
    int SelectedRow() const;
    void ChangeInterval(int choice);
    void MoveSelected(int by);
    void RemoveSelected();
    void EnableListControls(bool on);

    Hooks hooks_;
    Clock now_;
    std::function<bool(const QString&, const QString&)> notify_;
    bool activated_ = false;
    bool notifierMissingSaid_ = false;
    QString path_;
    std::unique_ptr<history::Store> store_;  // the window's reads; the recorder writes
    std::unique_ptr<history::Recorder> recorder_;
    history::Schedule schedule_;
    std::optional<history::Series> series_;
    int pending_ = 0;  // refreshes handed to the recorder, not yet written
    bool columnsFitted_ = false;
    bool fittedWithPrices_ = false;
    size_t lateSaid_ = 0;

    QCheckBox* record_ = nullptr;
    QLabel* file_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QLabel* message_ = nullptr;
    QSplitter* splitter_ = nullptr;
    WatchlistTable* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QComboBox* interval_ = nullptr;
    AlertEditor* alertEditor_ = nullptr;
    QComboBox* range_ = nullptr;
    QPushButton* export_ = nullptr;
    HistoryChart* chart_ = nullptr;
    QTimer tick_;
};

}  // namespace tavro::gui
