#include "gui/history/history_tab.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QSettings>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "analysis/csv.h"
#include "analysis/statistics.h"
#include "deals/deals.h"
#include "gui/shared/band_chart.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "history/series_csv.h"

namespace tavro::gui {
namespace {

using std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr const char* kSettingsRecord = "history/record";
constexpr const char* kSettingsFile = "history/file";
constexpr int kTickMs = 1000;
constexpr int kIntervalMinutes[] = {1, 5, 15, 60};
constexpr int kDefaultInterval = 1;  // every 5 minutes
// The site is somebody else's: never more than three refreshes at once across the list.
constexpr size_t kMaxInFlight = 3;
// A refresh that has not come back in this long (a run that failed without a word) no longer
// holds its market back.
constexpr auto kGiveUpAfter = 10min;
struct Range {
    const char* name;
    std::chrono::seconds span;  // zero: everything kept
    std::chrono::seconds bucket;
};
constexpr Range kRanges[] = {
    {"1 小时", 1h, 1min},    {"24 小时", 24h, 1min}, {"7 天", 7 * 24h, 1h},
    {"30 天", 30 * 24h, 6h}, {"全部", 0s, 24h},
};
constexpr int kDefaultRange = 1;
constexpr int kSparkPoints = 24;
constexpr const char* kSparkBars[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
enum Column { kMarket, kEvery, kMedian, kSinceLast, kSince24h, kNewDeals, kLast, kTrend, kAlert, kColumns };
constexpr const char* kHeaders[kColumns] = {"市场",   "间隔",     "中位单价", "较上次", "较 24 小时前",
                                            "新成交", "上次刷新", "走势",     "提醒"};
constexpr auto kDay = 24h;
constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kLabelStepsMinutes[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080};
constexpr qint64 kMostLabelGaps = 6;
constexpr size_t kMostCountGaps = 3;

std::string KeyOf(const analysis::Market& m) {
    return m.game.key + '\x1f' + m.area.key + '\x1f' + m.server.key + '\x1f' + m.category.key;
}

QString MarketName(const analysis::Market& m) {
    return Display(deals::MarketName(m));
}

// A price in the site's terms as the analysis window writes it (a price under a fen keeps its
// digits rather than showing as 0).
QString SitePrice(double value, analysis::PriceForm form, std::string_view unit) {
    if (form == analysis::PriceForm::Unrecognised) return Utf8(analysis::PlainNumber(value));
    return Display(analysis::FormatPrice(form, value, unit));
}

// + is dearer, whichever way the site writes the price.
QString Change(analysis::PriceForm form, double now, double then) {
    const std::optional<double> percent = analysis::DearerPercent(form, then, now);
    if (!percent) return "—";
    return QString("%1%2%").arg(*percent >= 0 ? "+" : "").arg(*percent, 0, 'f', 1);
}

qint64 Msecs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

Recorder::Recorder(std::unique_ptr<history::Store> store, std::function<void(Done)> done)
    : store_(std::move(store)), done_(std::move(done)), thread_([this] { Run(); }) {}

Recorder::~Recorder() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    ready_.notify_one();
    thread_.join();
}

void Recorder::Record(analysis::SnapshotPtr snapshot, history::Source source) {
    Queue({std::move(snapshot), nullptr, source});
}

void Recorder::Record(analysis::ComparisonPtr comparison) {
    Queue({nullptr, std::move(comparison), history::Source::Comparison});
}

void Recorder::Queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void Recorder::Run() {
    for (;;) {
        Job next;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return ending_ || !queue_.empty(); });
            // What is queued when the window closes is still written: it was asked for.
            if (queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        Done done{next.snapshot, std::nullopt, {}, false};
        try {
            if (next.comparison) {
                store_->RecordComparison(*next.comparison);
            } else {
                done.recorded = store_->Record(*next.snapshot, next.source);
            }
        } catch (const history::StoreError& e) {
            done.error = e.what();
            done.stop = e.kind != history::StoreError::Kind::Busy;
        } catch (const std::exception& e) {
            done.error = std::string("历史未记录：") + e.what();
        }
        done_(std::move(done));
    }
}

HistoryTab::HistoryTab(Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), now_([] { return system_clock::now(); }) {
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

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName("关注列表");
    table_->setAccessibleName("关注列表");
    for (int c = 0; c < kColumns; ++c)
        table_->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumHeight(110);
    table_->setMaximumHeight(170);
    layout->addWidget(table_);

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
    layout->addLayout(listBar);

    auto* alertBar = new QHBoxLayout;
    figure_ = new QComboBox(this);
    figure_->setObjectName("提醒指标");
    figure_->addItems({"中位单价", "最便宜成交"});
    direction_ = new QComboBox(this);
    direction_->setObjectName("提醒方向");
    direction_->addItems({"低于", "高于"});
    threshold_ = new QDoubleSpinBox(this);
    threshold_->setObjectName("提醒阈值");
    threshold_->setRange(0, 1e9);
    threshold_->setDecimals(2);
    setAlert_ = new QPushButton("设置提醒", this);
    setAlert_->setObjectName("设置提醒");
    clearAlert_ = new QPushButton("清除提醒", this);
    clearAlert_->setObjectName("清除提醒");
    alert_ = new QLabel(this);
    alert_->setObjectName("提醒说明");
    alert_->setTextFormat(Qt::PlainText);
    alertBar->addWidget(new QLabel("提醒：", this));
    for (QWidget* w :
         std::initializer_list<QWidget*>{figure_, direction_, threshold_, setAlert_, clearAlert_})
        alertBar->addWidget(w);
    alertBar->addWidget(alert_, 1);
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
    layout->addLayout(alertBar);

    prices_ = new QChartView(new QChart, this);
    prices_->setObjectName("历史走势");
    prices_->setRenderHint(QPainter::Antialiasing);
    volume_ = new QChartView(new QChart, this);
    volume_->setObjectName("历史成交量");
    volume_->setRenderHint(QPainter::Antialiasing);
    volume_->chart()->legend()->hide();
    volume_->setMinimumHeight(150);
    volume_->chart()->setMargins(QMargins(4, 0, 4, 0));
    priceTimes_ = new QDateTimeAxis;
    volumeTimes_ = new QDateTimeAxis;
    for (QDateTimeAxis* axis : {priceTimes_, volumeTimes_}) {
        axis->setFormat("HH:mm");
        axis->setRange(QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(3600));
    }
    priceAxis_ = new QValueAxis;
    volumeAxis_ = new QValueAxis;
    volumeAxis_->setTitleText("新成交（笔）");
    volumeAxis_->setLabelFormat("%d");
    prices_->chart()->addAxis(priceTimes_, Qt::AlignBottom);
    prices_->chart()->addAxis(priceAxis_, Qt::AlignLeft);
    band_ = std::make_unique<MedianBand>(prices_->chart(), priceTimes_, priceAxis_);
    volume_->chart()->addAxis(volumeTimes_, Qt::AlignBottom);
    volume_->chart()->addAxis(volumeAxis_, Qt::AlignLeft);
    volumeTop_ = new QLineSeries(volume_->chart());
    auto* bars = new QAreaSeries(volumeTop_);
    bars->setColor(QColor(120, 150, 190));
    bars->setBorderColor(QColor(70, 100, 150));
    volume_->chart()->addSeries(bars);
    bars->attachAxis(volumeTimes_);
    bars->attachAxis(volumeAxis_);
    layout->addWidget(prices_, 3);
    layout->addWidget(volume_, 1);

    connect(record_, &QCheckBox::toggled, this, &HistoryTab::SetRecording);
    connect(chooseFile_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, "历史文件", path_, "行情历史 (*.sqlite)",
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty()) UseFile(path);
    });
    connect(add_, &QPushButton::clicked, this, &HistoryTab::AddCurrent);
    connect(remove_, &QPushButton::clicked, this, &HistoryTab::RemoveSelected);
    connect(up_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(interval_, &QComboBox::activated, this, &HistoryTab::ChangeInterval);
    connect(table_, &QTableWidget::currentCellChanged, this, [this] {
        const int row = SelectedRow();
        if (row >= 0) {
            const history::WatchEntry& entry = listed_[static_cast<size_t>(row)].entry;
            const auto minutes = static_cast<int>(entry.every.count());
            for (int i = 0; i < static_cast<int>(std::size(kIntervalMinutes)); ++i) {
                if (kIntervalMinutes[i] == minutes) interval_->setCurrentIndex(i);
            }
            // The alert's controls show the row's alert, ready to be changed.
            if (entry.alert) {
                figure_->setCurrentIndex(static_cast<int>(entry.alert->figure));
                direction_->setCurrentIndex(static_cast<int>(entry.alert->direction));
                threshold_->setValue(entry.alert->threshold);
            }
        }
        DrawSelected();
        // Without an alert, the threshold starts at the last median, the price a user moves from.
        if (row >= 0 && !listed_[static_cast<size_t>(row)].entry.alert && series_) {
            for (auto p = series_->points.rbegin(); p != series_->points.rend(); ++p) {
                if (p->median) {
                    threshold_->setValue(*p->median);
                    break;
                }
            }
        }
    });
    connect(setAlert_, &QPushButton::clicked, this, [this] {
        SetAlertOfSelected(history::Alert{static_cast<history::AlertFigure>(figure_->currentIndex()),
                                          static_cast<history::AlertDirection>(direction_->currentIndex()),
                                          threshold_->value()});
    });
    connect(clearAlert_, &QPushButton::clicked, this, [this] { SetAlertOfSelected(std::nullopt); });
    connect(range_, &QComboBox::currentIndexChanged, this, &HistoryTab::SetRange);
    connect(export_, &QPushButton::clicked, this, [this] {
        const int row = SelectedRow();
        if (row < 0 || !series_) return;
        const analysis::Market& m = listed_[static_cast<size_t>(row)].entry.market;
        const QString path =
            AskExportPath(this, ExportFileName({Display(m.game.name), Display(m.area.name),
                                                Display(m.server.name), Display(m.category.name), "历史"}));
        if (!path.isEmpty()) ExportCsv(path);
    });
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &HistoryTab::Tick);
    Close({});
}

HistoryTab::~HistoryTab() {
    if (hooks_.stop) hooks_.stop();
    recorder_.reset();  // its thread ends before what it reports to goes
}

void HistoryTab::Activate() {
    if (activated_) return;
    activated_ = true;
    const QSettings settings;
    path_ = settings.value(kSettingsFile, QString::fromStdString(history::DefaultPath().string())).toString();
    file_->setText(path_);
    if (settings.value(kSettingsRecord, false).toBool()) record_->setChecked(true);
}

void HistoryTab::SetRecording(bool on) {
    if (record_->isChecked() != on) {
        record_->setChecked(on);  // comes back here through the signal
        return;
    }
    if (on && !store_ && !Open(path_)) {
        record_->setChecked(false);
        return;
    }
    if (!on && store_) Close("记录已关闭：关注列表暂停刷新，历史文件保持原样。");
    QSettings().setValue(kSettingsRecord, on);
}

void HistoryTab::UseFile(const QString& path) {
    const bool recording = store_ != nullptr;
    if (recording) Close({});
    path_ = path;
    file_->setText(path_);
    QSettings().setValue(kSettingsFile, path_);
    if (recording && !Open(path_)) record_->setChecked(false);
}

bool HistoryTab::Open(const QString& path) {
    try {
        const std::filesystem::path file = path.toStdString();
        store_ = history::Store::Open(file, now_);
        recorder_ = std::make_unique<Recorder>(history::Store::Open(file, now_), [this](Recorder::Done done) {
            QMetaObject::invokeMethod(
                this, [this, done = std::move(done)]() mutable { Recorded(std::move(done)); },
                Qt::QueuedConnection);
        });
    } catch (const history::StoreError& e) {
        store_.reset();
        recorder_.reset();
        Say(QString::fromStdString(e.what()) + "（记录未打开）");
        return false;
    }
    Say("正在记录行情历史。");
    for (QWidget* w :
         std::initializer_list<QWidget*>{add_, remove_, up_, down_, interval_, setAlert_, clearAlert_})
        w->setEnabled(true);
    tick_.start();
    Reload();
    return true;
}

void HistoryTab::Close(const QString& why) {
    tick_.stop();
    if (hooks_.stop && !inFlight_.empty()) hooks_.stop();
    inFlight_.clear();
    recorder_.reset();
    store_.reset();
    pending_ = 0;
    listed_.clear();
    table_->setRowCount(0);
    series_.reset();
    for (QWidget* w :
         std::initializer_list<QWidget*>{add_, remove_, up_, down_, interval_, setAlert_, clearAlert_})
        w->setEnabled(false);
    if (!why.isEmpty()) Say(why);
}

void HistoryTab::Say(const QString& text) {
    message_->setText(text);
}

void HistoryTab::Reload() {
    if (!store_) return;
    std::vector<Listed> before = std::move(listed_);
    listed_.clear();
    try {
        for (history::WatchEntry& entry : store_->Watchlist()) {
            Listed listed{std::move(entry)};
            for (const Listed& old : before) {
                if (KeyOf(old.entry.market) == KeyOf(listed.entry.market)) {
                    listed.due = old.due;
                    listed.alerted = old.alerted;
                }
            }
            listed_.push_back(std::move(listed));
        }
    } catch (const history::StoreError& e) {
        Close(QString::fromStdString(e.what()));
        record_->setChecked(false);
        return;
    }
    const int selected = SelectedRow();
    table_->setRowCount(static_cast<int>(listed_.size()));
    for (int row = 0; row < table_->rowCount(); ++row)
        FillCells(row);
    table_->resizeColumnsToContents();
    if (selected < 0 && !listed_.empty()) SelectRow(0);
}

void HistoryTab::FillRow(int row) {
    FillCells(row);
    table_->resizeColumnsToContents();
}

void HistoryTab::FillCells(int row) {
    if (!store_ || row < 0 || row >= static_cast<int>(listed_.size())) return;
    const Listed& listed = listed_[static_cast<size_t>(row)];
    const history::WatchEntry& entry = listed.entry;
    const system_clock::time_point now = now_();
    history::Series recent;
    try {
        recent = store_->SeriesOf(entry.market, now - kDay - 1h, 1s);
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
        return;
    }
    const QString unit = Display(recent.unit);
    const history::SeriesPoint* last = nullptr;
    const history::SeriesPoint* previous = nullptr;
    const history::SeriesPoint* dayAgo = nullptr;
    QString trend;
    std::vector<double> medians;
    for (const history::SeriesPoint& p : recent.points) {
        if (!p.median) continue;
        if (p.at <= now - kDay) dayAgo = &p;
        previous = last;
        last = &p;
        medians.push_back(*p.median);
    }
    if (medians.size() > kSparkPoints) medians.erase(medians.begin(), medians.end() - kSparkPoints);
    if (!medians.empty()) {
        const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
        for (double m : medians) {
            const double share = *high > *low ? (m - *low) / (*high - *low) : 0.5;
            trend += kSparkBars[std::min<size_t>(7, static_cast<size_t>(share * 8))];
        }
    }
    const history::SeriesPoint* newest = recent.points.empty() ? nullptr : &recent.points.back();
    QString state = "—";
    if (inFlight_.size() > 0) {
        for (const auto& key : inFlight_) {
            if (key == KeyOf(entry.market)) state = "正在刷新…";
        }
    }
    if (state == "—" && newest) {
        const QString at = QDateTime::fromMSecsSinceEpoch(Msecs(newest->at)).toString("MM-dd HH:mm");
        state = newest->ok ? at + " 成功" : at + " 失败：" + Display(newest->failure);
    }
    QString alert = "—";
    if (entry.alert) {
        alert = Utf8(history::Describe(*entry.alert, recent.form, unit.toStdString()));
        if (entry.alertCrossed) alert = "⚠ 已触发：" + alert;
    }
    const QString cells[kColumns] = {
        MarketName(entry.market),
        QString("每 %1 分钟").arg(entry.every.count()),
        last ? SitePrice(*last->median, recent.form, recent.unit) : "—",
        last && previous ? Change(recent.form, *last->median, *previous->median) : "—",
        last && dayAgo ? Change(recent.form, *last->median, *dayAgo->median) : "—",
        newest && newest->newDeals ? QString::number(*newest->newDeals) : "—",
        state,
        trend,
        alert,
    };
    for (int c = 0; c < kColumns; ++c) {
        QTableWidgetItem* item = Cell(cells[c]);
        if (entry.alertCrossed) item->setBackground(QColor(255, 228, 196));
        table_->setItem(row, c, item);
    }
}

int HistoryTab::SelectedRow() const {
    const int row = table_->currentRow();
    return row >= 0 && row < static_cast<int>(listed_.size()) ? row : -1;
}

void HistoryTab::SelectRow(int row) {
    if (row < 0 || row >= table_->rowCount()) return;
    if (table_->currentRow() == row) {
        DrawSelected();
        return;
    }
    table_->selectRow(row);
}

void HistoryTab::SetRange(int choice) {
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
    AddMarket(*current, std::chrono::minutes(kIntervalMinutes[std::max(0, interval_->currentIndex())]));
}

bool HistoryTab::AddMarket(const analysis::Market& market, std::chrono::minutes every) {
    if (!store_) return false;
    try {
        const bool added = store_->Watch({market, every});
        Say(added ? "已加入关注列表：" + MarketName(market) : "已在关注列表中：" + MarketName(market));
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
        return false;
    }
    Reload();
    for (size_t i = 0; i < listed_.size(); ++i) {
        if (analysis::SameMarket(listed_[i].entry.market, market)) SelectRow(static_cast<int>(i));
    }
    return true;
}

void HistoryTab::RemoveSelected() {
    const int row = SelectedRow();
    if (!store_ || row < 0) return;
    try {
        store_->Unwatch(listed_[static_cast<size_t>(row)].entry.market);
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
    }
    table_->clearSelection();
    Reload();
}

void HistoryTab::MoveSelected(int by) {
    const int row = SelectedRow();
    if (!store_ || row < 0) return;
    try {
        if (!store_->Move(listed_[static_cast<size_t>(row)].entry.market, by)) return;
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
        return;
    }
    Reload();
    SelectRow(row + by);
}

void HistoryTab::ChangeInterval(int choice) {
    const int row = SelectedRow();
    if (!store_ || row < 0 || choice < 0) return;
    Listed& listed = listed_[static_cast<size_t>(row)];
    listed.entry.every = std::chrono::minutes(kIntervalMinutes[choice]);
    try {
        store_->Watch(listed.entry);
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
    }
    listed.due = now_() + listed.entry.every;
    FillRow(row);
}

void HistoryTab::SetAlertOfSelected(std::optional<history::Alert> alert) {
    const int row = SelectedRow();
    if (!store_ || row < 0) return;
    Listed& listed = listed_[static_cast<size_t>(row)];
    try {
        store_->SetAlert(listed.entry.market, alert);
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
        return;
    }
    listed.entry.alert = alert;
    listed.entry.alertCrossed = false;
    listed.alerted = false;
    FillRow(row);
    alert_->setText(alert ? "提醒已设置，越过阈值时通知一次。" : "提醒已清除。");
}

void HistoryTab::Offer(const analysis::SnapshotPtr& snapshot, history::Source source) {
    if (!recorder_ || !snapshot) return;
    ++pending_;
    recorder_->Record(snapshot, source);
}

void HistoryTab::Offer(const analysis::ComparisonPtr& comparison) {
    if (!recorder_ || !comparison || comparison->running) return;
    ++pending_;
    recorder_->Record(comparison);
}

void HistoryTab::Tick() {
    if (!recorder_ || !hooks_.start) return;
    const system_clock::time_point now = now_();
    for (size_t i = 0; i < listed_.size(); ++i) {
        Listed& listed = listed_[i];
        const std::string key = KeyOf(listed.entry.market);
        const auto running = std::find(inFlight_.begin(), inFlight_.end(), key);
        if (running != inFlight_.end()) {
            if (now < listed.due - listed.entry.every + kGiveUpAfter) continue;
            inFlight_.erase(running);
        }
        if (now < listed.due || inFlight_.size() >= kMaxInFlight) continue;
        listed.due = now + listed.entry.every;
        inFlight_.push_back(key);
        FillRow(static_cast<int>(i));
        hooks_.start({listed.entry.market, now});
    }
}

void HistoryTab::Refreshed(analysis::SnapshotPtr snapshot) {
    if (!snapshot) return;
    std::erase(inFlight_, KeyOf(*snapshot));
    if (!recorder_) return;
    ++pending_;
    recorder_->Record(std::move(snapshot), history::Source::Watch);
}

void HistoryTab::Recorded(Recorder::Done done) {
    pending_ = std::max(0, pending_ - 1);
    if (!done.error.empty()) {
        if (done.stop) {
            Close(QString::fromStdString(done.error) + "（记录已关闭，文件中已有的历史不受影响）");
            record_->setChecked(false);
        } else {
            Say(QString::fromStdString(done.error));
        }
        return;
    }
    for (size_t i = 0; i < listed_.size(); ++i) {
        Listed& listed = listed_[i];
        if (!done.snapshot || !analysis::SameMarket(listed.entry.market, *done.snapshot)) continue;
        if (listed.entry.alert && done.recorded) {
            const std::vector<analysis::FormStatistics>& forms = done.recorded->forms;
            const analysis::FormStatistics* main = forms.empty() ? nullptr : &forms.front();
            const std::optional<double> value =
                main ? history::AlertValue(*main, listed.entry.alert->figure) : std::nullopt;
            const history::AlertChange change =
                history::Judge(*listed.entry.alert, listed.entry.alertCrossed, forms);
            if (change != history::AlertChange::None) {
                listed.entry.alertCrossed = change == history::AlertChange::Crossed;
                try {
                    store_->SetAlertCrossed(listed.entry.market, listed.entry.alertCrossed);
                } catch (const history::StoreError& e) {
                    Say(QString::fromStdString(e.what()));
                }
            }
            if (change == history::AlertChange::Crossed && main) {
                const QString what = Utf8(
                    history::Describe(*listed.entry.alert, main->form, Display(main->unit).toStdString()));
                const QString body = QString("%1：%2（现为 %3）")
                                         .arg(MarketName(listed.entry.market), what,
                                              SitePrice(*value, main->form, main->unit));
                const bool shown = notify_ && notify_("行情提醒", body);
                if (!shown && !notifierMissingSaid_) {
                    notifierMissingSaid_ = true;
                    Say("没有桌面通知服务：提醒只在关注列表中标出。");
                } else if (shown) {
                    Say("已发出提醒：" + body);
                }
            }
        }
        FillRow(static_cast<int>(i));
        if (static_cast<int>(i) == SelectedRow()) DrawSelected();
    }
}

void HistoryTab::WaitRecorded(qint64 longestMs) {
    QElapsedTimer waited;
    waited.start();
    while (pending_ > 0 && recorder_ && waited.elapsed() < longestMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString HistoryTab::ExportCsv(const QString& path) {
    if (!series_ || series_->points.empty()) return "没有可导出的历史";
    const QString error = WriteCsvFile(path, history::SeriesCsv(*series_));
    Say(error.isEmpty() ? QString("已导出 %1 个点到 %2").arg(series_->points.size()).arg(path)
                        : QString("导出失败：%1").arg(error));
    return error;
}

void HistoryTab::DrawSelected() {
    const int row = SelectedRow();
    QChart* chart = prices_->chart();
    if (!store_ || row < 0) {
        series_.reset();
        chart->setTitle({});
        return;
    }
    const Listed& listed = listed_[static_cast<size_t>(row)];
    const Range& range = kRanges[std::max(0, range_->currentIndex())];
    const system_clock::time_point now = now_();
    try {
        series_ = store_->SeriesOf(listed.entry.market,
                                   range.span.count() == 0 ? system_clock::time_point{} : now - range.span,
                                   range.bucket);
    } catch (const history::StoreError& e) {
        Say(QString::fromStdString(e.what()));
        return;
    }
    alert_->setText(listed.entry.alert ? Utf8(history::Describe(*listed.entry.alert, series_->form,
                                                                Display(series_->unit).toStdString()))
                                       : QString("未设提醒"));
    const auto& points = series_->points;
    const QString unit = Display(series_->unit);
    priceAxis_->setTitleText(series_->form == analysis::PriceForm::UnitsPerYuan
                                 ? QString("中位单价（%1/元）").arg(unit)
                                 : QString("中位单价（元/%1）").arg(unit));
    std::vector<BandPoint> band;
    band.reserve(points.size());
    for (const history::SeriesPoint& p : points) {
        band.push_back({static_cast<qreal>(Msecs(p.at)), p.median, p.p25.value_or(p.median.value_or(0)),
                        p.p75.value_or(p.median.value_or(0))});
    }
    // A bucket of failed refreshes (or without a deal in the form) breaks the lines.
    const std::optional<std::pair<double, double>> reached = band_->Draw(band);
    // New deals as bars under the prices, each as wide as most of the gap to its neighbour.
    QList<QPointF> bars;
    size_t tallest = 1;
    qint64 gap = std::chrono::duration_cast<std::chrono::milliseconds>(range.bucket).count();
    if (points.size() > 1) {
        gap = Msecs(points.back().at) - Msecs(points.front().at);
        for (size_t i = 1; i < points.size(); ++i)
            gap = std::min(gap, Msecs(points[i].at) - Msecs(points[i - 1].at));
    }
    const qreal half = static_cast<qreal>(std::max<qint64>(gap, 1000)) * 0.35;
    for (const history::SeriesPoint& p : points) {
        if (!p.newDeals) continue;
        const auto t = static_cast<qreal>(Msecs(p.at));
        const auto n = static_cast<qreal>(*p.newDeals);
        bars << QPointF(t - half, 0) << QPointF(t - half, n) << QPointF(t + half, n) << QPointF(t + half, 0);
        tallest = std::max(tallest, *p.newDeals);
    }
    volumeTop_->replace(bars);
    // A short chart: at most three gaps between the count labels, each a round step.
    analysis::CountAxis counts = analysis::NiceCountAxis(tallest);
    while (counts.max / counts.step > kMostCountGaps) {
        counts.step *= 2;
        counts.max = (tallest + counts.step - 1) / counts.step * counts.step;
    }
    volumeAxis_->setRange(0, static_cast<qreal>(counts.max));
    volumeAxis_->setTickCount(static_cast<int>(counts.ticks()));
    if (!points.empty()) {
        // Labels on round times: the range widened to whole steps, one label a step.
        const qint64 first = Msecs(points.front().at) - static_cast<qint64>(half);
        const qint64 last = Msecs(points.back().at) + static_cast<qint64>(half);
        qint64 step = kLabelStepsMinutes[std::size(kLabelStepsMinutes) - 1] * kMinuteMs;
        for (const qint64 minutes : kLabelStepsMinutes) {
            if ((last - first) / (minutes * kMinuteMs) + 1 <= kMostLabelGaps) {
                step = minutes * kMinuteMs;
                break;
            }
        }
        // Steps of hours and days start on the local hour, not on the epoch's.
        const qint64 offset = QDateTime::fromMSecsSinceEpoch(first).offsetFromUtc() * 1000LL;
        const qint64 start = (first + offset) / step * step - offset;
        const qint64 gaps = std::max<qint64>(1, (last - start + step - 1) / step);
        for (QDateTimeAxis* axis : {priceTimes_, volumeTimes_}) {
            axis->setFormat(gaps * step > 24 * 3600 * 1000LL ? "MM-dd HH:mm" : "HH:mm");
            axis->setTickCount(static_cast<int>(gaps + 1));
            axis->setRange(QDateTime::fromMSecsSinceEpoch(start),
                           QDateTime::fromMSecsSinceEpoch(start + gaps * step));
        }
    }
    if (reached) {
        const double padding = std::max((reached->second - reached->first) * 0.1, 0.01);
        priceAxis_->setRange(reached->first - padding, reached->second + padding);
    }
    chart->setTitle(QString("%1：%2 个点").arg(MarketName(series_->market)).arg(points.size()));
}

}  // namespace tavro::gui
