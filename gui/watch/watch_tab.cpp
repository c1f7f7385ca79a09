/*
 * Runs a timed watch on one market selection. Picking a refresh interval fixes the current target
 * snapshot into a WatchHistory, and a one-second timer asks the schedule whether a refresh is due.
 * When one is due, the refresh starts through hooks_.start, and the owner reports the result to
 * Refreshed, which adds it to the history, shows the median's change and redraws the band and both
 * axes. SetTarget must supply a snapshot before a watch can begin, and the destructor calls
 * hooks_.stop so a refresh in flight ends.
 */
#include "gui/watch/watch_tab.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "analysis/exports.h"
#include "analysis/figures.h"
#include "gui/shared/band_chart.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "gui/shared/nice_axis.h"

namespace tavro::gui {
namespace {

constexpr int kTickMs = 1000;
// Minutes for each entry in the interval box, by index; 0 means no refresh.
constexpr int kIntervalMinutes[] = {0, 1, 5, 15};
constexpr qint64 kMinuteMs = 60000;
constexpr int kMostTimeLabels = 7;
constexpr int kMostPriceGaps = 5;
// Milliseconds since the watch clock's epoch; these serve as the time axis values.
qint64 Msecs(analysis::WatchClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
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
    times_ = NewLabelledAxis();
    times_->setTitleText("时间");
    prices_ = NewLabelledAxis();
    // Until the first refresh, the time axis spans the minute ahead of now, so the empty chart
    // still has labels.
    ShowTimeTicks(times_, QDateTime::currentMSecsSinceEpoch(),
                  QDateTime::currentMSecsSinceEpoch() + kMinuteMs, kMostTimeLabels);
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
    // The timer only checks once a second whether a refresh is due; the interval itself is held by
    // schedule_.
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
    // An index outside the table, such as -1 from an emptied box, is ignored.
    if (choice < 0 || choice >= static_cast<int>(std::size(kIntervalMinutes))) return;
    // When Choose is called directly with another index, it moves the combo box, and the box's
    // signal calls Choose again with the two in agreement.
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
            // Resetting to index 0 re-enters Choose through the signal, which sets a zero
            // interval.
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
    // Nothing runs without a history and a target, or while the schedule says nothing is due.
    if (!history_ || !target_ || !schedule_.Due(now_())) return;
    // The schedule is told a refresh has started before it is launched; Refreshed calls Finished
    // when the result comes back.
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
    // Finished is called for every result, including one dropped just below for being null or for
    // another market.
    schedule_.Finished();
    if (!history_ || !snapshot || !history_->Watches(*snapshot)) return;
    history_->Add(*snapshot);
    const std::optional<double> change = history_->MedianChange();
    // The point just added picks the message. A failure shows the snapshot's failure text;
    // otherwise the median's change from the last refresh is shown signed, in percent with one
    // decimal, so 2.36 shows "+2.4%" and -1.04 shows "-1.0%".
    if (history_->points().back().failed) {
        change_->setText("本次刷新失败：" + Display(snapshot->failure));
    } else if (change) {
        change_->setText(
            QString("中位单价 较上次 %1%2%").arg(*change >= 0 ? "+" : "").arg(*change, 0, 'f', 1));
    } else {
        change_->clear();
    }
    Draw();
    // Only successful snapshots are passed on through refreshedDeals.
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
        // A failed point gets no median, which breaks the band at that point.
        band.push_back({static_cast<qreal>(Msecs(p.at)), p.failed ? std::nullopt : std::optional(p.median),
                        p.p25, p.p75});
    }
    // A failed refresh breaks the lines.
    const std::optional<std::pair<double, double>> range = band_->Draw(band);
    // Whole minutes from the first refresh's to the last's (a minute at least), none twice.
    if (!points.empty()) {
        // The first time is floored and the last rounded up to whole minutes: a first point at
        // 90,000 ms becomes 60,000, and a last at 150,001 becomes 180,000. A single refresh still
        // spans one minute through the max below.
        const qint64 first = Msecs(points.front().at) / kMinuteMs * kMinuteMs;
        const qint64 last = (Msecs(points.back().at) + kMinuteMs - 1) / kMinuteMs * kMinuteMs;
        ShowTimeTicks(times_, first, std::max(last, first + kMinuteMs), kMostTimeLabels);
    }
    // When no point has a price, the price axis keeps its previous ticks.
    if (range) ShowValueTicks(prices_, analysis::NiceValueTicks(range->first, range->second, kMostPriceGaps));
    // The count leaves out the first point; the check keeps the unsigned size from wrapping below
    // zero when the history is empty.
    chart->setTitle(QString("盯盘：%1 次刷新").arg(points.size() > 0 ? points.size() - 1 : 0));
}

}  // namespace tavro::gui
