/*
 * Draws a median line inside its 25%–75% band, split into one segment per run of consecutive
 * points that have a median. A segment is created the first time a run needs it, added to the
 * chart, attached to both axes and then kept. Each Draw refills segments in order from the first
 * and empties the ones left over, so a later call with fewer runs leaves spare segments blank
 * instead of deleting series.
 */
#include "gui/shared/band_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include "analysis/figures.h"
#include "gui/shared/display.h"

namespace tavro::gui {
namespace {

constexpr std::string_view kMedianCaption = analysis::FigureOf("median").caption;
const QColor kBandColor(90, 160, 220);
const QColor kMedianColor(40, 110, 40);
constexpr qreal kBandOpacity = 0.3;
constexpr int kMedianWidth = 2;

}  // namespace

MedianBand::MedianBand(QChart* chart, QAbstractAxis* times, QValueAxis* prices)
    : chart_(chart), times_(times), prices_(prices) {}

std::optional<std::pair<double, double>> MedianBand::Draw(const std::vector<BandPoint>& points) {
    std::optional<std::pair<double, double>> range;
    size_t used = 0;
    for (size_t begin = 0; begin < points.size();) {
        if (!points[begin].median) {
            ++begin;
            continue;
        }
        if (used == segments_.size()) {
            // The upper and lower edges get the chart as parent but are never added as series;
            // only the area built on them and the median line are added to the chart below.
            Segment s{new QLineSeries, new QLineSeries(chart_), new QLineSeries(chart_), nullptr};
            s.band = new QAreaSeries(s.upper, s.lower);
            s.band->setOpacity(kBandOpacity);
            s.band->setColor(kBandColor);
            QPen pen(kMedianColor);
            pen.setWidth(kMedianWidth);
            s.median->setPen(pen);
            // A segment of one point is a dot, not a line of no length.
            s.median->setPointsVisible(true);
            for (QAbstractSeries* series :
                 {static_cast<QAbstractSeries*>(s.band), static_cast<QAbstractSeries*>(s.median)}) {
                chart_->addSeries(series);
                series->attachAxis(times_);
                series->attachAxis(prices_);
            }
            // One entry in the legend for the median and one for the band, however many segments.
            const bool first = segments_.empty();
            chart_->legend()->markers(s.band).first()->setVisible(first);
            chart_->legend()->markers(s.median).first()->setVisible(first);
            s.band->setName("25%–75%");
            s.median->setName(Utf8(kMedianCaption));
            segments_.push_back(s);
        }
        QList<QPointF> median, upper, lower;
        size_t end = begin;
        // Collects one run, from begin up to the first point without a median. With medians
        // missing at 0 and 3 and present at 1 and 2, one two-point segment is drawn and the scan
        // resumes at 3.
        for (; end < points.size() && points[end].median; ++end) {
            const BandPoint& p = points[end];
            median << QPointF(p.at, *p.median);
            upper << QPointF(p.at, p.p75);
            lower << QPointF(p.at, p.p25);
            // The returned range spans the band's edges, the lowest p25 and the highest p75 over
            // every priced point, not the median.
            range = range ? std::pair(std::min(range->first, p.p25), std::max(range->second, p.p75))
                          : std::pair(p.p25, p.p75);
        }
        segments_[used].median->replace(median);
        segments_[used].upper->replace(upper);
        segments_[used].lower->replace(lower);
        ++used;
        begin = end;
    }
    // Segments left from an earlier Draw with more runs are emptied, so they stop showing.
    for (size_t i = used; i < segments_.size(); ++i) {
        segments_[i].median->clear();
        segments_[i].upper->clear();
        segments_[i].lower->clear();
    }
    return range;
}

}  // namespace tavro::gui
