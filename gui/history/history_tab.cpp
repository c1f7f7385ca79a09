/*
 * Runs the history tab: turns recording on and off against a chosen history file, keeps the
 * watchlist table in step with the store, starts due refreshes through the hooks, and charts the
 * selected market over the chosen range. Open and Close bracket every use of `store_` (the
 * window's reads), `recorder_` (which writes on its own thread and posts each result back through
 * Recorded) and the per-second tick; with no store open the list controls are disabled and most
 * handlers return at once. Reload rebuilds the schedule and table from the store after every
 * change to the watchlist, and DrawSelected redraws the chart whenever the selection, range or
 * selected row's data changes.
 */
#include "gui/history/history_tab.h"

#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "deals/deals.h"
#include "gui/history/alert_editor.h"
#include "gui/history/history_chart.h"
#include "gui/history/watchlist_table.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "history/series_csv.h"

namespace tavro::gui {
namespace {

using std::chrono::system_clock;
using namespace std::chrono_literals;

// QSettings keys: whether recording was on, which file, and the splitter's saved state; each is
// written as the user changes it and read once by Activate.
constexpr const char* kSettingsRecord = "history/record";
constexpr const char* kSettingsFile = "history/file";
constexpr const char* kSettingsSplitter = "history/splitter";
// Tick period in milliseconds; Tick starts whatever `schedule_` finds due, so a due market waits
// at most about a second.
constexpr int kTickMs = 1000;
// The only intervals the combo offers; a watch entry's minutes are matched against these to show
// its index, and an interval not in this list leaves the combo where it was.
constexpr int kIntervalMinutes[] = {1, 5, 15, 60};
constexpr int kDefaultInterval = 1;  // every 5 minutes
// The site is somebody else's: never more than three refreshes at once across the list.
constexpr size_t kMaxInFlight = 3;
// One choice in the range combo: how far back from now the chart reaches, and the bucket size the
// store aggregates points into.
struct Range {
    const char* name;
    std::chrono::seconds span;  // zero: everything kept
    std::chrono::seconds bucket;
};
// Wider ranges use coarser buckets to keep the point count down: 24 hours at 1 minute is 1440
// buckets, 30 days at 6 hours is 120.
constexpr Range kRanges[] = {
    {"1 小时", 1h, 1min},    {"24 小时", 24h, 1min}, {"7 天", 7 * 24h, 1h},
    {"30 天", 30 * 24h, 6h}, {"全部", 0s, 24h},
};
// Index into kRanges, so 24 hours by default.
constexpr int kDefaultRange = 1;

QString MarketName(const analysis::Market& m) {
    return Display(deals::MarketName(m));
}

// Milliseconds since the epoch, the unit the chart axis and QDateTime work in.
qint64 Msecs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QString Why(const history::StoreError& e) {
    return QString::fromStdString(e.what());
}

}  // namespace

// Builds every widget first and wires the signals, then calls Close so the tab starts in its
// closed state: timer stopped, table empty and list controls disabled until a file is opened.
HistoryTab::HistoryTab(Hooks hooks, QWidget* parent)
    : QWidget(parent),
      hooks_(std::move(hooks)),
      now_([] { return system_clock::now(); }),
      notify_(hooks_.notify) {
    setObjectName("历史");
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    record_ = new QCheckBox("记录行情历史", this);
    record_->setObjectName("记录行情历史");
    file_ = new QLabel(this);
    file_->setObjectName("历史文件");
    file_->setTextFormat(Qt::PlainText);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chooseFile_ = new QPushButton("更改文件…", this);
    chooseFile_->setObjectName("更改历史文件");
    top->addWidget(record_);
    top->addWidget(file_, 1);
    top->addWidget(chooseFile_);
    layout->addLayout(top);
    message_ = new QLabel(
        "打开“记录行情历史”后，每次完成的查询和盯盘刷新都记入历史文件；关注列表按各自的间隔刷新。", this);
    message_->setObjectName("历史消息");
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    layout->addWidget(message_);

    // The list and its controls above a divider, the charts below: the user sets the share.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("历史分隔");
    splitter_->setChildrenCollapsible(false);
    auto* listPart = new QWidget(splitter_);
    auto* listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    table_ = new WatchlistTable(listPart);
    listLayout->addWidget(table_, 1);

    auto* listBar = new QHBoxLayout;
    add_ = new QPushButton("加入当前市场", this);
    add_->setObjectName("加入关注");
    remove_ = new QPushButton("移除", this);
    remove_->setObjectName("移除关注");
    up_ = new QPushButton("上移", this);
    up_->setObjectName("上移关注");
    down_ = new QPushButton("下移", this);
    down_->setObjectName("下移关注");
    interval_ = new QComboBox(this);
    interval_->setObjectName("关注刷新间隔");
    interval_->setAccessibleName("刷新间隔");
    for (int minutes : kIntervalMinutes)
        interval_->addItem(QString("每 %1 分钟").arg(minutes));
    interval_->setCurrentIndex(kDefaultInterval);
    for (QWidget* w : std::initializer_list<QWidget*>{add_, remove_, up_, down_})
        listBar->addWidget(w);
    listBar->addWidget(interval_);
    listBar->addStretch(1);
    listLayout->addLayout(listBar);

    auto* alertBar = new QHBoxLayout;
    alertEditor_ = new AlertEditor(this);
    alertBar->addWidget(alertEditor_, 1);
    range_ = new QComboBox(this);
    range_->setObjectName("历史范围");
    range_->setAccessibleName("时间范围");
    for (const Range& r : kRanges)
        range_->addItem(r.name);
    range_->setCurrentIndex(kDefaultRange);
    export_ = new QPushButton("导出 CSV…", this);
    export_->setObjectName("导出历史 CSV");
    alertBar->addWidget(new QLabel("范围：", this));
    alertBar->addWidget(range_);
    alertBar->addWidget(export_);
    listLayout->addLayout(alertBar);

    chart_ = new HistoryChart(splitter_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    layout->addWidget(splitter_, 1);

    // The splitter's share is saved on every drag, so it persists even if the window closes
    // without another save.
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this] { QSettings().setValue(kSettingsSplitter, splitter_->saveState()); });
    connect(record_, &QCheckBox::toggled, this, &HistoryTab::SetRecording);
    connect(chooseFile_, &QPushButton::clicked, this, [this] {
        // No overwrite prompt: choosing an existing history file is the normal way to go back to
        // it, and UseFile decides whether the file can be used.
        const QString path = QFileDialog::getSaveFileName(this, "历史文件", path_, "行情历史 (*.sqlite)",
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty()) UseFile(path);
    });
    connect(add_, &QPushButton::clicked, this, &HistoryTab::AddCurrent);
    connect(remove_, &QPushButton::clicked, this, &HistoryTab::RemoveSelected);
    connect(up_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    // `activated` fires only on a user's pick, so the row-change handler below can move the combo
    // to the selected entry's interval without writing that interval back to the store.
    connect(interval_, &QComboBox::activated, this, &HistoryTab::ChangeInterval);
    // On each change of current row, shows the row's interval and alert (or an empty editor when
    // no row is valid) and redraws the chart.
    connect(table_, &QTableWidget::currentCellChanged, this, [this] {
        const int row = SelectedRow();
        std::optional<history::Alert> alert;
        if (row >= 0) {
            const history::WatchEntry& entry = schedule_.list()[static_cast<size_t>(row)].entry;
            const auto minutes = static_cast<int>(entry.every.count());
            for (int i = 0; i < static_cast<int>(std::size(kIntervalMinutes)); ++i) {
                if (kIntervalMinutes[i] == minutes) interval_->setCurrentIndex(i);
            }
            alert = entry.alert;
        }
        alertEditor_->Show(alert);
        DrawSelected();
    });
    connect(alertEditor_, &AlertEditor::setAlert, this,
            [this](history::Alert alert) { SetAlertOfSelected(alert); });
    connect(alertEditor_, &AlertEditor::clearAlert, this, [this] { SetAlertOfSelected(std::nullopt); });
    connect(range_, &QComboBox::currentIndexChanged, this, &HistoryTab::SetRange);
    // Export needs a selected row and a drawn series; the suggested file name is built from the
    // market's game, area, server and category names.
    connect(export_, &QPushButton::clicked, this, [this] {
        const int row = SelectedRow();
        if (row < 0 || !series_) return;
        const analysis::Market& m = schedule_.list()[static_cast<size_t>(row)].entry.market;
        const QString path =
            AskExportPath(this, ExportFileName({Display(m.game.name), Display(m.area.name),
                                                Display(m.server.name), Display(m.category.name), "历史"}));
        if (!path.isEmpty()) ExportCsv(path);
    });
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &HistoryTab::Tick);
    // Close with an empty reason says nothing, so the introductory message stays in place.
    Close({});
}

// Stops any refreshes the runner still has going before the tab's own teardown.
HistoryTab::~HistoryTab() {
    if (hooks_.stop) hooks_.stop();
    recorder_.reset();  // its thread ends before what it reports to goes
}

QTableWidget* HistoryTab::watchlist() const {
    return table_;
}
QChartView* HistoryTab::priceChart() const {
    return chart_->prices();
}
QChartView* HistoryTab::volumeChart() const {
    return chart_->volume();
}
QDoubleSpinBox* HistoryTab::alertThreshold() const {
    return alertEditor_->threshold();
}
QComboBox* HistoryTab::alertDirection() const {
    return alertEditor_->direction();
}

// Runs once; later calls return at once. Checking the box emits `toggled`, so a saved "on" goes
// through SetRecording and opens the file just as a click would.
void HistoryTab::Activate() {
    if (activated_) return;
    activated_ = true;
    const QSettings settings;
    path_ = settings.value(kSettingsFile, QString::fromStdString(hooks_.defaultFile.string())).toString();
    file_->setText(path_);
    splitter_->restoreState(settings.value(kSettingsSplitter).toByteArray());
    if (settings.value(kSettingsRecord, false).toBool()) record_->setChecked(true);
}

// Handles both the checkbox signal and direct calls: a direct call with a different state only
// moves the checkbox, whose `toggled` signal re-enters with matching states and does the work.
void HistoryTab::SetRecording(bool on) {
    if (record_->isChecked() != on) {
        record_->setChecked(on);  // comes back here through the signal
        return;
    }
    // A failed Open leaves its reason in the message line; unchecking re-enters here with `on`
    // false and no store, so only the setting is written.
    if (on && !store_ && !Open(path_)) {
        record_->setChecked(false);
        return;
    }
    if (!on && store_) Close("记录已关闭：关注列表暂停刷新，历史文件保持原样。");
    QSettings().setValue(kSettingsRecord, on);
}

void HistoryTab::UseFile(const QString& path) {
    // A file the store rejects up front is refused before anything is closed.
    if (const std::optional<std::string> problem = history::ProblemWith(path.toStdString())) {
        Say(QString(store_ ? "无法改用这个文件，仍记录到原来的文件。%1" : "无法改用这个文件：%1")
                .arg(QString::fromStdString(*problem)));
        return;
    }
    if (store_) {
        // The new file is opened before the old one is let go for good: a file that cannot
        // be used leaves recording, the watchlist and the setting as they were.
        const QString before = path_;
        // The old store is closed before the new one opens, so the two are never open at the same
        // time.
        Close({});
        if (!Open(path)) {
            // Open left its reason in the message line; it is taken now, because reopening the old
            // file overwrites that line with its own message.
            const QString why = message_->text();
            Open(before);
            Say(QString("无法改用这个文件，仍记录到原来的文件。%1").arg(why));
            return;
        }
    } else {
        // When not recording, only the remembered path changes; the file is first opened when
        // recording is turned on.
        Say(QString("历史文件已改为：%1").arg(path));
    }
    path_ = path;
    file_->setText(path_);
    QSettings().setValue(kSettingsFile, path_);
}

// Opens two stores on the same file, one kept for the window's reads and one handed to the
// recorder; the local is moved into `store_` only after both succeed, and any StoreError leaves
// both members empty and returns false.
bool HistoryTab::Open(const QString& path) {
    try {
        const std::filesystem::path file = path.toStdString();
        auto store = history::Store::Open(file, now_);
        recorder_ = std::make_unique<history::Recorder>(
            history::Store::Open(file, now_), [this](history::Recorder::Done done) {
                // The recorder reports from its own thread; a queued call runs Recorded on this
                // widget's thread instead.
                QMetaObject::invokeMethod(
                    this, [this, done = std::move(done)]() mutable { Recorded(std::move(done)); },
                    Qt::QueuedConnection);
            });
        store_ = std::move(store);
    } catch (const history::StoreError& e) {
        store_.reset();
        recorder_.reset();
        Say(Why(e) + "（记录未打开）");
        return false;
    }
    Say("正在记录行情历史：" + path);
    EnableListControls(true);
    tick_.start();
    Reload();
    return true;
}

// Order matters: the timer stops first so no tick starts another refresh, running refreshes are
// stopped, the recorder goes before the store, and everything derived from the file is emptied.
void HistoryTab::Close(const QString& why) {
    tick_.stop();
    if (hooks_.stop && schedule_.running() > 0) hooks_.stop();
    recorder_.reset();
    store_.reset();
    // Anything posted back after this is no longer waited for; Recorded keeps the count from going
    // below zero.
    pending_ = 0;
    schedule_ = {};
    table_->setRowCount(0);
    series_.reset();
    chart_->Clear();
    EnableListControls(false);
    if (!why.isEmpty()) Say(why);
}

void HistoryTab::EnableListControls(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{add_, remove_, up_, down_, interval_, alertEditor_})
        w->setEnabled(on);
}

void HistoryTab::Say(const QString& text) {
    message_->setText(text);
}

// Rebuilds the schedule and every row from the store's watchlist; a store error closes recording
// entirely and unchecks the box, which re-enters SetRecording with no store and just saves "off".
void HistoryTab::Reload() {
    if (!store_) return;
    try {
        schedule_.Reset(store_->Watchlist(), now_());
    } catch (const history::StoreError& e) {
        Close(Why(e));
        record_->setChecked(false);
        return;
    }
    // Taken before the row count changes; selecting the first row applies only when no valid row
    // was current.
    const int selected = SelectedRow();
    table_->setRowCount(static_cast<int>(schedule_.list().size()));
    for (int row = 0; row < table_->rowCount(); ++row)
        FillRow(row);
    // Fitted once, when the list first has rows: a refresh never moves a column.
    if (!columnsFitted_ && table_->rowCount() > 0) {
        table_->FitColumns();
        columnsFitted_ = true;
    }
    if (selected < 0 && table_->rowCount() > 0) SelectRow(0);
}

void HistoryTab::FillRow(int row) {
    // Ignores rows outside the schedule, which can happen between clearing the schedule and
    // clearing the table.
    if (!store_ || row < 0 || row >= static_cast<int>(schedule_.list().size())) return;
    const history::Schedule::Slot& slot = schedule_.list()[static_cast<size_t>(row)];
    const system_clock::time_point now = now_();
    try {
        // A short recent stretch at one-second buckets, so the row sees each refresh as its own
        // point.
        const history::Series recent = store_->SeriesOf(slot.entry.market, now - WatchlistTable::kRecent, 1s);
        table_->ShowRow(row, slot, recent, slot.running, now);
    } catch (const history::StoreError& e) {
        Say(Why(e));
    }
}

int HistoryTab::SelectedRow() const {
    const int row = table_->currentRow();
    // -1 also when the table's current row is beyond the schedule's list, so callers can index the
    // list without a further check.
    return row >= 0 && row < static_cast<int>(schedule_.list().size()) ? row : -1;
}

void HistoryTab::SelectRow(int row) {
    if (row < 0 || row >= table_->rowCount()) return;
    // Selecting the row that is already current emits no row-change signal, so the chart is
    // redrawn here directly.
    if (table_->currentRow() == row) {
        DrawSelected();
        return;
    }
    table_->selectRow(row);
}

void HistoryTab::SetRange(int choice) {
    // Same pattern as SetRecording: a direct call moves the combo, whose signal re-enters with
    // matching indices and redraws.
    if (choice < 0 || choice >= static_cast<int>(std::size(kRanges))) return;
    if (range_->currentIndex() != choice) {
        range_->setCurrentIndex(choice);
        return;
    }
    DrawSelected();
}

void HistoryTab::AddCurrent() {
    if (!store_) return;
    const analysis::SnapshotPtr current = hooks_.current ? hooks_.current() : nullptr;
    if (!current) {
        Say("先完成一次查询，再把它的市场加入关注列表。");
        return;
    }
    // Uses the interval now shown in the combo; an empty combo (index -1) falls back to the first
    // entry.
    AddMarket(*current, std::chrono::minutes(kIntervalMinutes[std::max(0, interval_->currentIndex())]));
}

bool HistoryTab::AddMarket(const analysis::Market& market, std::chrono::minutes every) {
    if (!store_) return false;
    try {
        const bool added = store_->Watch({market, every});
        Say(added ? "已加入关注列表：" + MarketName(market) : "已在关注列表中：" + MarketName(market));
    } catch (const history::StoreError& e) {
        Say(Why(e));
        return false;
    }
    Reload();
    // Selects the market's row after the reload, whether it was just added or was already listed.
    for (size_t i = 0; i < schedule_.list().size(); ++i) {
        if (analysis::SameMarket(schedule_.list()[i].entry.market, market)) SelectRow(static_cast<int>(i));
    }
    return true;
}

void HistoryTab::RemoveSelected() {
    const int row = SelectedRow();
    if (!store_ || row < 0) return;
    try {
        // A failed unwatch is reported, but the table is still reloaded so it shows what the store
        // holds.
        store_->Unwatch(schedule_.list()[static_cast<size_t>(row)].entry.market);
    } catch (const history::StoreError& e) {
        Say(Why(e));
    }
    table_->clearSelection();
    Reload();
}

void HistoryTab::MoveSelected(int by) {
    const int row = SelectedRow();
    if (!store_ || row < 0) return;
    try {
        // False from Move means the store changed nothing, so neither the table nor the selection
        // is touched.
        if (!store_->Move(schedule_.list()[static_cast<size_t>(row)].entry.market, by)) return;
    } catch (const history::StoreError& e) {
        Say(Why(e));
        return;
    }
    Reload();
    // Keeps the moved market selected; SelectRow ignores a row outside the table.
    SelectRow(row + by);
}

void HistoryTab::ChangeInterval(int choice) {
    const int row = SelectedRow();
    if (!store_ || row < 0 || choice < 0) return;
    const auto every = std::chrono::minutes(kIntervalMinutes[choice]);
    try {
        store_->Watch(schedule_.list()[static_cast<size_t>(row)].entry.market, every);
    } catch (const history::StoreError& e) {
        Say(Why(e));
    }
    // The schedule learns the new interval immediately, so the next due time follows it without
    // waiting for a reload.
    schedule_.SetEvery(static_cast<size_t>(row), every, now_());
    FillRow(row);
}

void HistoryTab::SetAlertOfSelected(std::optional<history::Alert> alert) {
    const int row = SelectedRow();
    if (!store_ || row < 0) return;
    // The store is written first; the in-memory entry changes only after that succeeds, and a new
    // or cleared alert starts uncrossed.
    history::WatchEntry& entry = schedule_.at(static_cast<size_t>(row)).entry;
    try {
        store_->SetAlert(entry.market, alert);
    } catch (const history::StoreError& e) {
        Say(Why(e));
        return;
    }
    entry.alert = alert;
    entry.alertCrossed = false;
    FillRow(row);
    alertEditor_->Show(alert);
    alertEditor_->Say(alert ? "提醒已设置，越过时通知一次。" : "提醒已清除。");
}

void HistoryTab::Offer(const analysis::SnapshotPtr& snapshot, history::Source source) {
    // Counted before handing over so WaitRecorded sees the record as outstanding until Recorded
    // runs.
    if (!recorder_ || !snapshot) return;
    ++pending_;
    recorder_->Record(snapshot, source);
}

void HistoryTab::Offer(const analysis::ComparisonPtr& comparison) {
    // A comparison still running is not recorded; only a finished one is offered for keeping.
    if (!recorder_ || !comparison || comparison->running) return;
    ++pending_;
    recorder_->Record(comparison);
}

void HistoryTab::Tick() {
    if (!recorder_ || !hooks_.start) return;
    const system_clock::time_point now = now_();
    // The schedule picks the due markets, at most kMaxInFlight running at once; each is redrawn as
    // refreshing before the runner is asked to start it.
    for (const size_t i : schedule_.Start(now, kMaxInFlight)) {
        FillRow(static_cast<int>(i));
        hooks_.start({schedule_.list()[i].entry.market, now});
    }
    // Reported only when the late count changes to a nonzero value: 2, then 2 again, says once; a
    // later 3 says again; falling to 0 and back to 2 says again.
    const size_t late = schedule_.late();
    if (late > 0 && late != lateSaid_) {
        Say(QString(
                "关注列表超出所选间隔能刷新的数量（同时最多 %1 个请求）：%2 个市场延后，实际间隔见“间隔”列。")
                .arg(kMaxInFlight)
                .arg(late));
    }
    lateSaid_ = late;
}

void HistoryTab::Refreshed(analysis::SnapshotPtr snapshot) {
    if (!snapshot) return;
    // The schedule is told even when not recording, so that market's slot is freed.
    schedule_.Finished(*snapshot);
    if (!recorder_) return;
    ++pending_;
    recorder_->Record(std::move(snapshot), history::Source::Watch);
    // Its place goes to the next due market now, not at the next tick.
    Tick();
}

void HistoryTab::Recorded(history::Recorder::Done done) {
    // Never below zero, because Close resets the count whatever results are still to be delivered.
    pending_ = std::max(0, pending_ - 1);
    if (!done.error.empty()) {
        // An error that stops the recorder ends recording as Close does; any other error is only
        // shown, and recording continues.
        if (done.stop) {
            Close(QString::fromStdString(done.error) + "（记录已关闭，文件中已有的历史不受影响）");
            record_->setChecked(false);
        } else {
            Say(QString::fromStdString(done.error));
        }
        return;
    }
    // Updates every row whose market matches the recorded snapshot, taking the alert state the
    // recorder judged.
    for (size_t i = 0; i < schedule_.list().size(); ++i) {
        history::WatchEntry& entry = schedule_.at(i).entry;
        if (!done.snapshot || !analysis::SameMarket(entry.market, *done.snapshot)) continue;
        // The core judged the alert on this refresh; the row shows what it found.
        if (done.remembered && done.remembered->alert) {
            const history::AlertEvent& event = *done.remembered->alert;
            entry.alertCrossed = event.crossed;
            if (event.crossed) {
                const QString price =
                    event.value ? Display(analysis::FormatPrice(event.form, *event.value, event.unit))
                                : QString("—");
                const QString body =
                    QString("%1：%2（现为 %3）").arg(MarketName(entry.market), Utf8(event.rule), price);
                // With no notifier set, or one that returns false, the note about the missing
                // desktop notifications is shown only once for the life of the tab.
                const bool shown = notify_ && notify_("行情提醒", body);
                if (!shown && !notifierMissingSaid_) {
                    notifierMissingSaid_ = true;
                    Say("没有桌面通知服务：提醒只在关注列表中标出。");
                } else if (shown) {
                    Say("已发出提醒：" + body);
                }
            }
        }
        // The row is refilled from the store, and the chart redrawn if this market is the one
        // shown.
        FillRow(static_cast<int>(i));
        if (static_cast<int>(i) == SelectedRow()) DrawSelected();
    }
    // Once more when the first prices are in, so they are read whole; never again after.
    if (!fittedWithPrices_ && done.remembered && !done.remembered->recorded.forms.empty()) {
        table_->FitColumns();
        fittedWithPrices_ = true;
    }
}

void HistoryTab::WaitRecorded(qint64 longestMs) {
    QElapsedTimer waited;
    waited.start();
    // Pumps events in 20 ms slices so queued Recorded calls can run and count down `pending_`; it
    // also ends when recording is closed.
    while (pending_ > 0 && recorder_ && waited.elapsed() < longestMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString HistoryTab::ExportCsv(const QString& path) {
    // Returns a non-empty string in this case so callers treat it as a failure; nothing is
    // written.
    if (!series_ || series_->points.empty()) return "没有可导出的历史";
    const QString error = WriteCsvFile(path, history::SeriesCsv(*series_));
    Say(error.isEmpty() ? QString("已导出 %1 个点到 %2").arg(series_->points.size()).arg(path)
                        : QString("导出失败：%1").arg(error));
    return error;
}

void HistoryTab::DrawSelected() {
    const int row = SelectedRow();
    if (!store_ || row < 0) {
        series_.reset();
        chart_->Clear();
        return;
    }
    const history::WatchEntry& entry = schedule_.list()[static_cast<size_t>(row)].entry;
    // An empty combo (index -1) reads as the first range.
    const Range& range = kRanges[std::max(0, range_->currentIndex())];
    const system_clock::time_point now = now_();
    try {
        series_ = store_->SeriesOf(entry.market,
                                   range.span.count() == 0 ? system_clock::time_point{} : now - range.span,
                                   range.bucket);
    } catch (const history::StoreError& e) {
        Say(Why(e));
        return;
    }
    alertEditor_->Say(entry.alert ? Utf8(history::Describe(*entry.alert, series_->form,
                                                           Display(series_->unit).toStdString()))
                                  : QString("未设提醒"));
    // The range chosen is the range shown, ending now; everything kept spans what is kept.
    const qint64 end = Msecs(now);
    const qint64 bucketMs = std::chrono::duration_cast<std::chrono::milliseconds>(range.bucket).count();
    // A set span ends now: 24 hours ends at `end` and starts 86,400,000 ms earlier. For everything
    // kept, the axis starts at the first point or one bucket before now, whichever is earlier, so
    // it is never narrower than one day's bucket; with no points, it is exactly that one bucket.
    const qint64 start = range.span.count() > 0
                             ? end - std::chrono::duration_cast<std::chrono::milliseconds>(range.span).count()
                         : series_->points.empty()
                             ? end - bucketMs
                             : std::min(Msecs(series_->points.front().at), end - bucketMs);
    chart_->Show(*series_, start, end, range.bucket);
}

}  // namespace tavro::gui
