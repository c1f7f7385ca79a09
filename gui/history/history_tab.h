#pragma once

// 历史: the market memory in the window. Recording (off until the user turns it on) keeps every
// completed query, comparison and watch refresh in the history file; the watchlist refreshes several
// markets, each at its own interval, through the runner, charts the chosen one's median with
// its quartile band and the new deals beneath, and raises an alert once per crossing.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#ifndef Q_MOC_RUN
#include "controls/action_context.h"
#include "history/store.h"
#endif

class QChartView;
class QCategoryAxis;
class QLineSeries;
class QAreaSeries;
class QSplitter;

namespace tavro::gui {

class MedianBand;

// Writes refreshes into the store on a thread of its own, in the order they came; the window
// never waits for the disk.
class Recorder {
  public:
    struct Done {
        analysis::SnapshotPtr snapshot;
        std::optional<history::Recorded> recorded;
        std::string error;  // why it was not recorded (UTF-8), empty when it was
        bool stop = false;  // the error leaves the file unusable: recording ends
    };
    Recorder(std::unique_ptr<history::Store> store, std::function<void(Done)> done);
    ~Recorder();
    void Record(analysis::SnapshotPtr snapshot, history::Source source);
    void Record(analysis::ComparisonPtr comparison);

  private:
    struct Job {
        analysis::SnapshotPtr snapshot;
        analysis::ComparisonPtr comparison;
        history::Source source = history::Source::Query;
    };
    void Run();
    void Queue(Job job);
    std::unique_ptr<history::Store> store_;
    std::function<void(Done)> done_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool ending_ = false;
    std::thread thread_;
};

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
    };
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit HistoryTab(Hooks hooks, QWidget* parent = nullptr);
    ~HistoryTab() override;

    // The first time the analysis window opens: the settings and the file are read, and the
    // watchlist runs as the user left it. Never at start: the program reads nothing then.
    void Activate();
    // Recording on or off, and the file it goes to (kept in the settings).
    void SetRecording(bool on);
    void UseFile(const QString& path);
    // A completed query, or the 盯盘 tab's refresh: kept when recording is on.
    void Offer(const analysis::SnapshotPtr& snapshot, history::Source source);
    // A finished comparison: each server it reached, when recording is on.
    void Offer(const analysis::ComparisonPtr& comparison);
    // A watchlist market's refresh, on the window's thread.
    void Refreshed(analysis::SnapshotPtr snapshot);
    // Starts the refreshes that are due, the most overdue first; the tab's timer calls it
    // every second, and each refresh that comes back makes room for the next at once.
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
    QTableWidget* watchlist() const { return table_; }
    QLabel* message() const { return message_; }
    QLabel* file() const { return file_; }
    QChartView* priceChart() const { return prices_; }
    QChartView* volumeChart() const { return volume_; }
    const std::optional<history::Series>& shownSeries() const { return series_; }
    bool storeOpen() const { return store_ != nullptr; }
    int inFlight() const { return static_cast<int>(inFlight_.size()); }
    QDoubleSpinBox* alertThreshold() const { return threshold_; }
    QComboBox* alertDirection() const { return direction_; }
    QSplitter* splitter() const { return splitter_; }
    // Markets that missed a whole interval of theirs at their last refresh.
    int lateMarkets() const;

  private:
    struct Listed {
        history::WatchEntry entry;
        std::chrono::system_clock::time_point due{};
        bool alerted = false;  // marked in the list since its last crossing
        std::chrono::system_clock::time_point lastStart{};
        std::chrono::seconds achieved{0};  // between its last two refreshes started
        bool late() const { return achieved > entry.every + entry.every / 2; }
    };
    bool Open(const QString& path);
    void ShowAlertEditor(int row);
    void AlignPlots();
    void FitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Close(const QString& why);
    void Reload();
    // One row's cells from the file, then the columns fitted to them; a reload fills every
    // row's cells and fits the columns once.
    void FillRow(int row);
    void FillCells(int row);
    void DrawSelected();
    void Recorded(Recorder::Done done);
    void Say(const QString& text);
    int SelectedRow() const;
    void ChangeInterval(int choice);
    void MoveSelected(int by);
    void RemoveSelected();

    Hooks hooks_;
    Clock now_;
    std::function<bool(const QString&, const QString&)> notify_;
    bool activated_ = false;
    bool notifierMissingSaid_ = false;
    QString path_;
    std::unique_ptr<history::Store> store_;  // the window's reads; the recorder writes
    std::unique_ptr<Recorder> recorder_;
    std::vector<Listed> listed_;
    std::vector<std::string> inFlight_;  // market keys of refreshes on their way
    std::optional<history::Series> series_;
    int pending_ = 0;  // refreshes handed to the recorder, not yet written

    QCheckBox* record_ = nullptr;
    QLabel* file_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QLabel* message_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QComboBox* interval_ = nullptr;
    QComboBox* figure_ = nullptr;
    QComboBox* direction_ = nullptr;
    QDoubleSpinBox* threshold_ = nullptr;
    QPushButton* setAlert_ = nullptr;
    QPushButton* clearAlert_ = nullptr;
    QLabel* alert_ = nullptr;
    QComboBox* range_ = nullptr;
    QPushButton* export_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QChartView* prices_ = nullptr;
    QChartView* volume_ = nullptr;
    QCategoryAxis* priceTimes_ = nullptr;
    QCategoryAxis* volumeTimes_ = nullptr;
    QCategoryAxis* priceAxis_ = nullptr;
    QCategoryAxis* volumeAxis_ = nullptr;
    bool columnsFitted_ = false;
    bool fittedWithPrices_ = false;
    int lateSaid_ = 0;
    bool aligning_ = false;
    std::unique_ptr<MedianBand> band_;
    QLineSeries* volumeTop_ = nullptr;
    QLineSeries* volumeBase_ = nullptr;
    QTimer tick_;
};

}  // namespace tavro::gui
