#include "gui/watch/watch_tab.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QValueAxis>

#include "analysis/exports.h"
#include "analysis/figures.h"
#include "gui/shared/band_chart.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"

namespace tavro::gui {
namespace {

constexpr int kTickMs = 1000;
constexpr int kIntervalMinutes[] = {0, 1, 5, 15};
constexpr qint64 kMinuteMs = 60000;
// Steps between the time axis's labels, in minutes: whole minutes, then round multiples.
constexpr qint64 kLabelSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
constexpr qint64 kMostLabelGaps = 6;

qint64 Msecs(analysis::WatchClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A time axis whose labels fall on whole minutes (or round multiples of them) and never
// repeat: the range is widened to whole steps and there is one label a step.
struct TimeTicks {
    qint64 first;
    qint64 last;
    int count;
};
TimeTicks WholeMinuteTicks(qint64 firstMs, qint64 lastMs) {
    const qint64 start = firstMs - ((firstMs % kMinuteMs) + kMinuteMs) % kMinuteMs;
    const qint64 minutes = std::max<qint64>(1, (lastMs - start + kMinuteMs - 1) / kMinuteMs);
    qint64 step = kLabelSteps[std::size(kLabelSteps) - 1];
    for (const qint64 candidate : kLabelSteps) {
        if ((minutes + candidate - 1) / candidate <= kMostLabelGaps) {
            step = candidate;
            break;
        }
    }
    const qint64 gaps = (minutes + step - 1) / step;
    return {start, start + gaps * step * kMinuteMs, static_cast<int>(gaps + 1)};
}

}  // namespace

WatchTab::WatchTab(Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), now_([] { return analysis::WatchClock::now(); }) {
    setObjectName("盯盘");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    intervals_ = new QComboBox(this);
    intervals_->setObjectName("刷新间隔");
    intervals_->setAccessibleName("刷新间隔");
    intervals_->addItems({"不刷新", "每 1 分钟", "每 5 分钟", "每 15 分钟"});
    watched_ = new QLabel("选择刷新间隔后，按当前分析的选择定时重新查询。", this);
    watched_->setObjectName("盯盘对象");
    watched_->setTextFormat(Qt::PlainText);
    change_ = new QLabel(this);
    change_->setObjectName("盯盘变化");
    change_->setTextFormat(Qt::PlainText);
    bar->addWidget(new QLabel("盯盘", this));
    bar->addWidget(intervals_);
    export_ = new QPushButton("导出 CSV…", this);
    export_->setObjectName("导出盯盘 CSV");
    export_->setEnabled(false);
    bar->addWidget(watched_, 1);
    bar->addWidget(change_);
    bar->addWidget(export_);
    layout->addLayout(bar);
    chart_ = new QChartView(new QChart, this);
    chart_->setObjectName("中位单价走势");
    chart_->setRenderHint(QPainter::Antialiasing);
    times_ = new QDateTimeAxis;
    times_->setFormat("HH:mm");
    times_->setTitleText("时间");
    // A date-time axis without a valid range draws nothing, not even itself.
    times_->setRange(QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(60));
    prices_ = new QValueAxis;
    chart_->chart()->addAxis(times_, Qt::AlignBottom);
    chart_->chart()->addAxis(prices_, Qt::AlignLeft);
    band_ = std::make_unique<MedianBand>(chart_->chart(), times_, prices_);
    layout->addWidget(chart_, 1);

    connect(intervals_, &QComboBox::currentIndexChanged, this, &WatchTab::Choose);
    connect(export_, &QPushButton::clicked, this, [this] {
        if (!history_ || !target_) return;
        const QString path = AskExportPath(
            this, ExportFileName({Display(target_->game.name), Display(target_->area.name),
                                  Display(target_->server.name), Display(target_->category.name), "盯盘"}));
        if (!path.isEmpty()) ExportCsv(path);
    });
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &WatchTab::Tick);
    tick_.start();
}

WatchTab::~WatchTab() {
    if (hooks_.stop) hooks_.stop();  // a refresh still on its way ends, and tells nobody
}

void WatchTab::SetTarget(analysis::SnapshotPtr snapshot) {
    target_ = std::move(snapshot);
}

void WatchTab::Choose(int choice) {
    if (choice < 0 || choice >= static_cast<int>(std::size(kIntervalMinutes))) return;
    if (intervals_->currentIndex() != choice) {
        intervals_->setCurrentIndex(choice);  // comes back here through the signal
        return;
    }
    const auto minutes = std::chrono::minutes(kIntervalMinutes[choice]);
    // A new watch begins from the selection shown; a changed interval keeps its history.
    if (minutes.count() > 0 && (!history_ || (target_ && !history_->Watches(*target_)))) {
        history_.reset();
        if (target_) history_ = analysis::WatchHistory::Of(*target_);
        if (!history_) {
            watched_->setText("当前分析没有可识别的单价，无法盯盘");
            intervals_->setCurrentIndex(0);
            return;
        }
        // The analysis stops following new queries while it watches: said, not left to be noticed.
        watched_->setText(QString("盯盘：%1 / %2 / %3 / %4（已固定当前结果）")
                              .arg(Display(target_->game.name), Display(target_->area.name),
                                   Display(target_->server.name), Display(target_->category.name)));
        export_->setEnabled(true);
        Draw();
    }
    schedule_.SetInterval(minutes, now_());
}

void WatchTab::Tick() {
    if (!history_ || !target_ || !schedule_.Due(now_())) return;
    schedule_.Started(now_());
    change_->setText("正在刷新…");
    Start();
}

void WatchTab::Start() {
    if (!hooks_.start) return;
    // The watch's own market and time go with the run: not the lists', which may have moved on.
    hooks_.start({*target_, now_()});
}

void WatchTab::Refreshed(analysis::SnapshotPtr snapshot) {
    schedule_.Finished();
    if (!history_ || !snapshot || !history_->Watches(*snapshot)) return;
    history_->Add(*snapshot);
    const std::optional<double> change = history_->MedianChange();
    if (history_->points().back().failed) {
        change_->setText("本次刷新失败：" + Display(snapshot->failure));
    } else if (change) {
        change_->setText(
            QString("中位单价 较上次 %1%2%").arg(*change >= 0 ? "+" : "").arg(*change, 0, 'f', 1));
    } else {
        change_->clear();
    }
    Draw();
    if (snapshot->state == analysis::SnapshotState::Ok) emit refreshedDeals(snapshot);
}

QString WatchTab::ExportCsv(const QString& path) {
    if (!history_) return "没有可导出的盯盘记录";
    const QString error = WriteCsvFile(path, analysis::WatchCsv(*history_));
    change_->setText(error.isEmpty()
                         ? QString("已导出 %1 次刷新到 %2").arg(history_->points().size()).arg(path)
                         : QString("导出失败：%1").arg(error));
    return error;
}

void WatchTab::Draw() {
    if (!history_) return;
    QChart* chart = chart_->chart();
    const auto& points = history_->points();
    const QString unit = Display(history_->unit());
    prices_->setTitleText(history_->form() == analysis::PriceForm::PerUnit
                              ? QString("中位单价（元/%1）").arg(unit)
                              : QString("中位单价（%1/元）").arg(unit));
    std::vector<BandPoint> band;
    band.reserve(points.size());
    for (const analysis::WatchPoint& p : points) {
        band.push_back({static_cast<qreal>(Msecs(p.at)), p.failed ? std::nullopt : std::optional(p.median),
                        p.p25, p.p75});
    }
    // A failed refresh breaks the lines.
    const std::optional<std::pair<double, double>> range = band_->Draw(band);
    if (!points.empty()) {
        const TimeTicks ticks = WholeMinuteTicks(Msecs(points.front().at), Msecs(points.back().at));
        times_->setFormat(ticks.last - ticks.first > 24 * 60 * kMinuteMs ? "MM-dd HH:mm" : "HH:mm");
        times_->setTickCount(ticks.count);
        times_->setRange(QDateTime::fromMSecsSinceEpoch(ticks.first),
                         QDateTime::fromMSecsSinceEpoch(ticks.last));
    }
    if (range) {
        const double pad = std::max((range->second - range->first) * 0.1, 0.01);
        prices_->setRange(range->first - pad, range->second + pad);
    }
    chart->setTitle(QString("盯盘：%1 次刷新").arg(points.size() > 0 ? points.size() - 1 : 0));
}

}  // namespace tavro::gui
