#include "gui/history/history_chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/axes.h"
#include "deals/deals.h"
#include "gui/shared/band_chart.h"
#include "gui/shared/display.h"
#include "gui/shared/nice_axis.h"

namespace tavro::gui {
namespace {

// Tall enough for the axis titles to be read whole.
constexpr int kPriceChartMinimumHeight = 220;
constexpr int kVolumeChartMinimumHeight = 140;
// The prices are what a trader reads: most of the height is theirs.
constexpr int kPriceShare = 3;
constexpr int kVolumeShare = 1;
constexpr QMargins kPriceMargins{8, 8, 8, 8};
constexpr QMargins kVolumeMargins{8, 0, 8, 0};
constexpr int kMostTimeLabels = 7;
constexpr int kMostPriceGaps = 5;
constexpr int kMostCountGaps = 2;
constexpr double kWholeCounts = 1;
// A bar takes this share of its bucket on either side of its time.
constexpr qreal kHalfBar = 0.35;
constexpr qint64 kShortestBarMs = 1000;

qint64 Msecs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    prices_ = new QChartView(new QChart, this);
    prices_->setObjectName("历史走势");
    prices_->setRenderHint(QPainter::Antialiasing);
    prices_->setMinimumHeight(kPriceChartMinimumHeight);
    volume_ = new QChartView(new QChart, this);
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
    layout->addWidget(prices_, kPriceShare);
    layout->addWidget(volume_, kVolumeShare);
    prices_->installEventFilter(this);
    volume_->installEventFilter(this);
}

HistoryChart::~HistoryChart() = default;

void HistoryChart::Clear() {
    prices_->chart()->setTitle({});
}

void HistoryChart::Show(const history::Series& series, qint64 fromMs, qint64 toMs,
                        std::chrono::seconds bucket) {
    const auto& points = series.points;
    const QString unit = Display(series.unit);
    // An axis says its unit or nothing: a market with no price read yet has none.
    priceAxis_->setTitleText(
        series.form == analysis::PriceForm::UnitsPerYuan ? QString("中位单价（%1/元）").arg(unit)
        : series.form == analysis::PriceForm::PerUnit    ? QString("中位单价（元/%1）").arg(unit)
                                                         : QString());
    std::vector<BandPoint> band;
    band.reserve(points.size());
    for (const history::SeriesPoint& p : points) {
        band.push_back({static_cast<qreal>(Msecs(p.at)), p.median, p.p25.value_or(p.median.value_or(0)),
                        p.p75.value_or(p.median.value_or(0))});
    }
    // A bucket of failed refreshes (or without a deal in the form) breaks the lines.
    const std::optional<std::pair<double, double>> reached = band_->Draw(band);
    // New deals as bars under the prices, each as wide as most of its bucket.
    const qint64 bucketMs = std::chrono::duration_cast<std::chrono::milliseconds>(bucket).count();
    const qreal half = static_cast<qreal>(std::max(bucketMs, kShortestBarMs)) * kHalfBar;
    QList<QPointF> bars;
    size_t tallest = 0;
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
        ShowTimeTicks(axis, fromMs, toMs, kMostTimeLabels);
    ShowValueTicks(priceAxis_, reached
                                   ? analysis::NiceValueTicks(reached->first, reached->second, kMostPriceGaps)
                                   : analysis::NiceValueTicks(0, 1, 1));

    // What the plot holds, or why it holds nothing.
    const QString market = Display(deals::MarketName(series.market));
    const auto priced =
        std::count_if(points.begin(), points.end(), [](const auto& p) { return p.median.has_value(); });
    const size_t refreshes =
        std::accumulate(points.begin(), points.end(), size_t{0},
                        [](size_t n, const history::SeriesPoint& p) { return n + p.refreshes; });
    const bool anyOk = std::any_of(points.begin(), points.end(), [](const auto& p) { return p.ok; });
    QString title = QString("%1：%2 个点").arg(market).arg(priced);
    if (points.empty()) {
        title = QString("%1：还没有刷新").arg(market);
    } else if (!anyOk) {
        title =
            QString("%1：%2 次刷新均失败：%3").arg(market).arg(refreshes).arg(Display(points.back().failure));
    }
    prices_->chart()->setTitle(title);
    AlignPlots();
}

bool HistoryChart::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == prices_ || watched == volume_) && event->type() == QEvent::Resize) {
        // After the charts have laid themselves out at their new size.
        QTimer::singleShot(0, this, &HistoryChart::AlignPlots);
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryChart::AlignPlots() {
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
        left[i] = charts[i]->mapToScene(charts[i]->plotArea().topLeft()).x();
        right[i] = charts[i]->mapToScene(charts[i]->plotArea().topRight()).x();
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
