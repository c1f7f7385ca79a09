#include "gui/history/history_tab.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/csv.h"
#include "analysis/statistics.h"
#include "deals/deals.h"
#include "gui/shared/band_chart.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "gui/shared/nice_axis.h"
#include "history/series_csv.h"

namespace tavro::gui {
namespace {

using std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr const char* kSettingsRecord = "history/record";
constexpr const char* kSettingsFile = "history/file";
constexpr const char* kSettingsSplitter = "history/splitter";
constexpr int kTableMinimumHeight = 90;
// Tall enough for the axis titles to be read whole.
constexpr int kPriceChartMinimumHeight = 220;
constexpr int kVolumeChartMinimumHeight = 140;
constexpr int kPriceShare = 3;
constexpr QMargins kPriceMargins{8, 8, 8, 8};
constexpr QMargins kVolumeMargins{8, 0, 8, 0};
constexpr int kVolumeShare = 1;
constexpr double kLargestThreshold = 1e9;
constexpr int kThresholdDecimals = 4;
constexpr int kMostTimeLabels = 7;
constexpr int kMostPriceGaps = 5;
constexpr int kMostCountGaps = 2;
constexpr double kWholeCounts = 1;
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
constexpr QSize kSparkSize{96, 18};
enum Column { kMarket, kEvery, kMedian, kSinceLast, kSince24h, kNewDeals, kLast, kTrend, kAlert, kColumns };
constexpr const char* kHeaders[kColumns] = {"市场",   "间隔",     "中位单价", "较上次", "较 24 小时前",
                                            "新成交", "上次刷新", "走势",     "提醒"};
// What each column may come to hold, for its width.
constexpr const char* kColumnSamples[kColumns] = {"",
                                                  "每 15 分钟",
                                                  "1元=99.99金",
                                                  "+10.0%",
                                                  "+10.0%",
                                                  "9,999",
                                                  "12-31 23:59 成功",
                                                  "",
                                                  "中位单价 便宜于 1元=99.99金"};
constexpr auto kDay = 24h;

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

// The last medians as a line from the lowest to the highest of them: a trend one can read,
// whatever the level. Empty for fewer than two.
QPixmap Sparkline(const std::vector<double>& medians) {
    if (medians.size() < 2) return {};
    QPixmap pixmap(kSparkSize);
    pixmap.fill(Qt::transparent);
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    const qreal span = *high > *low ? *high - *low : 1;
    QPolygonF line;
    const qreal width = kSparkSize.width() - 2;
    const qreal height = kSparkSize.height() - 2;
    for (size_t i = 0; i < medians.size(); ++i) {
        const qreal x = 1 + width * static_cast<qreal>(i) / static_cast<qreal>(medians.size() - 1);
        const qreal y = *high > *low ? 1 + height * (1 - (medians[i] - *low) / span) : 1 + height / 2;
        line << QPointF(x, y);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 90, 160), 1.5));
    painter.drawPolyline(line);
    return pixmap;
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
    table_->setMinimumHeight(kTableMinimumHeight);

    // The list and its controls above a divider, the charts below: the user sets the share.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("历史分隔");
    splitter_->setChildrenCollapsible(false);
    auto* listPart = new QWidget(splitter_);
    auto* listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(table_, 1);
    auto* chartPart = new QWidget(splitter_);
    auto* chartLayout = new QVBoxLayout(chartPart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_, 1);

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
    figure_ = new QComboBox(this);
    figure_->setObjectName("提醒指标");
    figure_->addItems({"中位单价", "最便宜成交"});
    direction_ = new QComboBox(this);
    direction_->setObjectName("提醒方向");
    // In the order of history::AlertDirection: the price as the trader pays it.
    direction_->addItems({"便宜于", "贵于"});
    threshold_ = new QDoubleSpinBox(this);
    threshold_->setObjectName("提醒阈值");
    threshold_->setRange(0, kLargestThreshold);
    threshold_->setDecimals(kThresholdDecimals);
    // Its lowest value is no threshold: the box stands empty until one is typed.
    threshold_->setSpecialValueText(" ");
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
    listLayout->addLayout(alertBar);

    prices_ = new QChartView(new QChart, chartPart);
    prices_->setObjectName("历史走势");
    prices_->setRenderHint(QPainter::Antialiasing);
    prices_->setMinimumHeight(kPriceChartMinimumHeight);
    volume_ = new QChartView(new QChart, chartPart);
    volume_->setObjectName("历史成交量");
    volume_->setRenderHint(QPainter::Antialiasing);
    volume_->chart()->legend()->hide();
    volume_->setMinimumHeight(kVolumeChartMinimumHeight);
    prices_->chart()->setMargins(kPriceMargins);
    volume_->chart()->setMargins(kVolumeMargins);
    priceTimes_ = NewLabelledAxis();
    volumeTimes_ = NewLabelledAxis();
    priceAxis_ = NewLabelledAxis();
    volumeAxis_ = NewLabelledAxis();
    volumeAxis_->setTitleText("新成交（笔）");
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
    // The prices are what a trader reads: most of the height is theirs.
    chartLayout->addWidget(prices_, kPriceShare);
    chartLayout->addWidget(volume_, kVolumeShare);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this] { QSettings().setValue(kSettingsSplitter, splitter_->saveState()); });
    // Both plots keep one time axis position and width, whatever their labels' widths.
    prices_->installEventFilter(this);
    volume_->installEventFilter(this);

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
        }
        ShowAlertEditor(row);
        DrawSelected();
    });
    connect(setAlert_, &QPushButton::clicked, this, [this] {
        if (threshold_->value() <= threshold_->minimum()) {
            alert_->setText("先填写提醒的价格。");
            return;
        }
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
    path_ = settings.value(kSettingsFile, QString::fromStdString(hooks_.defaultFile.string())).toString();
    file_->setText(path_);
    splitter_->restoreState(settings.value(kSettingsSplitter).toByteArray());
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
    const std::filesystem::path file = path.toStdString();
    if (const std::optional<std::string> problem = history::ProblemWith(file)) {
        Say(QString(store_ ? "无法改用这个文件，仍记录到原来的文件。%1" : "无法改用这个文件：%1")
                .arg(QString::fromStdString(*problem)));
        return;
    }
    if (store_) {
        // The new file is opened before the old one is let go: a file that cannot be used
        // leaves recording, the watchlist and the setting as they were.
        const QString before = path_;
        Close({});
        if (!Open(path)) {
            const QString why = message_->text();
            Open(before);
            Say(QString("无法改用这个文件，仍记录到原来的文件。%1").arg(why));
            return;
        }
    } else {
        Say(QString("历史文件已改为：%1").arg(path));
    }
    path_ = path;
    file_->setText(path_);
    QSettings().setValue(kSettingsFile, path_);
}

bool HistoryTab::Open(const QString& path) {
    try {
        const std::filesystem::path file = path.toStdString();
        auto store = history::Store::Open(file, now_);
        recorder_ = std::make_unique<Recorder>(history::Store::Open(file, now_), [this](Recorder::Done done) {
            QMetaObject::invokeMethod(
                this, [this, done = std::move(done)]() mutable { Recorded(std::move(done)); },
                Qt::QueuedConnection);
        });
        store_ = std::move(store);
    } catch (const history::StoreError& e) {
        store_.reset();
        recorder_.reset();
        Say(QString::fromStdString(e.what()) + "（记录未打开）");
        return false;
    }
    Say("正在记录行情历史：" + path);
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
        // A market refreshed before (by any query, a collector included) is next due one
        // interval after that, not at once: a start does not refresh the whole list again.
        std::map<std::string, system_clock::time_point> last;
        for (const history::StoredMarket& stored : store_->Markets()) {
            if (stored.last) last[KeyOf(stored.market)] = *stored.last;
        }
        for (history::WatchEntry& entry : store_->Watchlist()) {
            Listed listed{std::move(entry)};
            const std::string key = KeyOf(listed.entry.market);
            if (const auto at = last.find(key); at != last.end())
                listed.due = at->second + listed.entry.every;
            for (const Listed& old : before) {
                if (KeyOf(old.entry.market) == key) {
                    listed.due = old.due;
                    listed.alerted = old.alerted;
                    listed.lastStart = old.lastStart;
                    listed.achieved = old.achieved;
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
    // Fitted once, when the list first has rows: a refresh never moves a column.
    if (!columnsFitted_ && !listed_.empty()) {
        FitColumns();
        columnsFitted_ = true;
    }
    if (selected < 0 && !listed_.empty()) SelectRow(0);
}

void HistoryTab::FillRow(int row) {
    FillCells(row);
}

void HistoryTab::FitColumns() {
    table_->resizeColumnsToContents();
    // Room for what a column will hold, not only what it holds now: a price, a change, a line.
    const QFontMetrics metrics(table_->font());
    constexpr int kPadding = 16;
    for (int c = 0; c < kColumns; ++c) {
        const int sample = c == kTrend ? kSparkSize.width() : metrics.horizontalAdvance(kColumnSamples[c]);
        table_->setColumnWidth(c, std::max(table_->columnWidth(c), sample + kPadding));
    }
}

int HistoryTab::lateMarkets() const {
    return static_cast<int>(
        std::count_if(listed_.begin(), listed_.end(), [](const Listed& l) { return l.late(); }));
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
    if (medians.size() < 2) trend = "—";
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
    // A list longer than its intervals allow says what it achieves instead.
    const QString every =
        listed.late()
            ? QString("每 %1 分钟（实际约 %2 分钟）")
                  .arg(entry.every.count())
                  .arg(std::chrono::duration_cast<std::chrono::minutes>(listed.achieved + 30s).count())
            : QString("每 %1 分钟").arg(entry.every.count());
    const QString cells[kColumns] = {
        MarketName(entry.market),
        every,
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
        if (c == kTrend) item->setData(Qt::DecorationRole, Sparkline(medians));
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
    ShowAlertEditor(row);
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
    // Whatever has not come back in a long while no longer holds its market back.
    std::vector<size_t> due;
    for (size_t i = 0; i < listed_.size(); ++i) {
        Listed& listed = listed_[i];
        const auto running = std::find(inFlight_.begin(), inFlight_.end(), KeyOf(listed.entry.market));
        if (running != inFlight_.end()) {
            if (now < listed.lastStart + kGiveUpAfter) continue;
            inFlight_.erase(running);
        }
        if (now >= listed.due) due.push_back(i);
    }
    // The most overdue first, so a list longer than its intervals allow is served in turn,
    // never the top rows alone.
    std::stable_sort(due.begin(), due.end(),
                     [this](size_t a, size_t b) { return listed_[a].due < listed_[b].due; });
    for (const size_t i : due) {
        if (inFlight_.size() >= kMaxInFlight) break;
        Listed& listed = listed_[i];
        if (listed.lastStart != system_clock::time_point{})
            listed.achieved = std::chrono::duration_cast<std::chrono::seconds>(now - listed.lastStart);
        listed.lastStart = now;
        listed.due = now + listed.entry.every;
        inFlight_.push_back(KeyOf(listed.entry.market));
        FillRow(static_cast<int>(i));
        hooks_.start({listed.entry.market, now});
    }
    const int late = lateMarkets();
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
    std::erase(inFlight_, KeyOf(*snapshot));
    if (!recorder_) return;
    ++pending_;
    recorder_->Record(std::move(snapshot), history::Source::Watch);
    // Its place goes to the next due market now, not at the next tick.
    Tick();
}

void HistoryTab::ShowAlertEditor(int row) {
    const history::WatchEntry* entry = row >= 0 ? &listed_[static_cast<size_t>(row)].entry : nullptr;
    if (entry != nullptr && entry->alert) {
        figure_->setCurrentIndex(static_cast<int>(entry->alert->figure));
        direction_->setCurrentIndex(static_cast<int>(entry->alert->direction));
        threshold_->setValue(entry->alert->threshold);
    } else {
        // No alert: an empty box, never the previous market's number.
        threshold_->setValue(threshold_->minimum());
    }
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
    // Once more when the first prices are in, so they are read whole; never again after.
    if (!fittedWithPrices_ && done.recorded && !done.recorded->forms.empty()) {
        FitColumns();
        fittedWithPrices_ = true;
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
    // An axis says its unit or nothing: a market with no price read yet has none.
    priceAxis_->setTitleText(
        series_->form == analysis::PriceForm::UnitsPerYuan ? QString("中位单价（%1/元）").arg(unit)
        : series_->form == analysis::PriceForm::PerUnit    ? QString("中位单价（元/%1）").arg(unit)
                                                           : QString());
    std::vector<BandPoint> band;
    band.reserve(points.size());
    for (const history::SeriesPoint& p : points) {
        band.push_back({static_cast<qreal>(Msecs(p.at)), p.median, p.p25.value_or(p.median.value_or(0)),
                        p.p75.value_or(p.median.value_or(0))});
    }
    // A bucket of failed refreshes (or without a deal in the form) breaks the lines.
    const std::optional<std::pair<double, double>> reached = band_->Draw(band);
    // The range chosen is the range shown, ending now; everything kept spans what is kept.
    const qint64 bucketMs = std::chrono::duration_cast<std::chrono::milliseconds>(range.bucket).count();
    const qint64 end = Msecs(now);
    const qint64 start = range.span.count() > 0
                             ? end - std::chrono::duration_cast<std::chrono::milliseconds>(range.span).count()
                         : points.empty() ? end - bucketMs
                                          : std::min(Msecs(points.front().at), end - bucketMs);
    // New deals as bars under the prices, each as wide as most of its bucket.
    QList<QPointF> bars;
    size_t tallest = 0;
    const qreal half = static_cast<qreal>(std::max<qint64>(bucketMs, 1000)) * 0.35;
    for (const history::SeriesPoint& p : points) {
        if (!p.newDeals) continue;
        const auto t = static_cast<qreal>(Msecs(p.at));
        const auto n = static_cast<qreal>(*p.newDeals);
        bars << QPointF(t - half, 0) << QPointF(t - half, n) << QPointF(t + half, n) << QPointF(t + half, 0);
        tallest = std::max(tallest, *p.newDeals);
    }
    volumeTop_->replace(bars);
    ShowValueTicks(volumeAxis_, analysis::NiceValueTicks(0, static_cast<double>(std::max<size_t>(tallest, 1)),
                                                         kMostCountGaps, kWholeCounts));
    for (QCategoryAxis* axis : {priceTimes_, volumeTimes_})
        ShowTimeTicks(axis, start, end, kMostTimeLabels);
    if (reached) {
        ShowValueTicks(priceAxis_, analysis::NiceValueTicks(reached->first, reached->second, kMostPriceGaps));
    } else {
        ShowValueTicks(priceAxis_, analysis::NiceValueTicks(0, 1, 1));
    }
    // What the plot holds, or why it holds nothing.
    const size_t priced = static_cast<size_t>(
        std::count_if(points.begin(), points.end(), [](const auto& p) { return p.median.has_value(); }));
    const size_t refreshes =
        std::accumulate(points.begin(), points.end(), size_t{0},
                        [](size_t n, const history::SeriesPoint& p) { return n + p.refreshes; });
    const bool anyOk = std::any_of(points.begin(), points.end(), [](const auto& p) { return p.ok; });
    QString title;
    if (points.empty()) {
        title = range.span.count() > 0 ? QString("%1：这段时间还没有刷新").arg(MarketName(series_->market))
                                       : QString("%1：还没有刷新").arg(MarketName(series_->market));
    } else if (!anyOk) {
        title = QString("%1：%2 次刷新均失败：%3")
                    .arg(MarketName(series_->market))
                    .arg(refreshes)
                    .arg(Display(points.back().failure));
    } else {
        title = QString("%1：%2 个点").arg(MarketName(series_->market)).arg(priced);
    }
    chart->setTitle(title);
    AlignPlots();
}

bool HistoryTab::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == prices_ || watched == volume_) && event->type() == QEvent::Resize) {
        // After the charts have laid themselves out at their new size.
        QTimer::singleShot(0, this, &HistoryTab::AlignPlots);
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryTab::AlignPlots() {
    if (aligning_) return;
    aligning_ = true;
    QChart* charts[] = {prices_->chart(), volume_->chart()};
    const QMargins base[] = {kPriceMargins, kVolumeMargins};
    // Each lays itself out with its own margins first; then the one whose labels take less
    // room gets the difference as margin, so both plots start and end at the same x.
    qreal left[2] = {};
    qreal right[2] = {};
    for (int i = 0; i < 2; ++i) {
        charts[i]->setMargins(base[i]);
        if (charts[i]->layout() != nullptr) charts[i]->layout()->activate();
        right[i] = charts[i]->mapToScene(charts[i]->plotArea().topRight()).x();
        left[i] = charts[i]->mapToScene(charts[i]->plotArea().topLeft()).x();
    }
    const qreal mostLeft = std::max(left[0], left[1]);
    const qreal leastRight = std::min(right[0], right[1]);
    for (int i = 0; i < 2; ++i) {
        QMargins margins = base[i];
        margins.setLeft(margins.left() + static_cast<int>(std::lround(mostLeft - left[i])));
        margins.setRight(margins.right() + static_cast<int>(std::lround(right[i] - leastRight)));
        charts[i]->setMargins(margins);
        // Laid out now, not at the next event: a picture taken before then shows the same plots.
        if (charts[i]->layout() != nullptr) charts[i]->layout()->activate();
    }
    aligning_ = false;
}

}  // namespace tavro::gui
