#pragma once

// A median line inside its quartile band over time, broken where a point has no price: the
// watch's chart and the history's draw it alike.

#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

class QAbstractAxis;
class QAreaSeries;
class QChart;
class QLineSeries;
class QValueAxis;

namespace tavro::gui {

struct BandPoint {
    qreal at;  // milliseconds since the epoch
    std::optional<double> median;
    double p25 = 0;
    double p75 = 0;
};

class MedianBand {
  public:
    MedianBand(QChart* chart, QAbstractAxis* times, QValueAxis* prices);
    // Draws the points, each run of priced ones a segment of its own; returns the lowest and
    // highest value the band reaches, when any point is priced.
    std::optional<std::pair<double, double>> Draw(const std::vector<BandPoint>& points);

  private:
    struct Segment {
        QLineSeries* median;
        QLineSeries* upper;
        QLineSeries* lower;
        QAreaSeries* band;
    };
    QChart* chart_;
    QAbstractAxis* times_;
    QValueAxis* prices_;
    // Kept and refilled, never deleted while the chart may still paint them.
    std::vector<Segment> segments_;
};

}  // namespace tavro::gui
