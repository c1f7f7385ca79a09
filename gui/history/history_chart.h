#pragma once

// The chosen market's history as two plots on one time axis: the median inside its quartile
// band (gaps where refreshes failed), and the new deals as bars beneath. The axis spans the
// range asked for; an empty plot says why it is empty.

#include <QWidget>
#include <chrono>
#include <memory>

#ifndef Q_MOC_RUN
#include "history/store.h"
#endif

class QAreaSeries;
class QCategoryAxis;
class QChartView;
class QLineSeries;

namespace tavro::gui {

class MedianBand;

class HistoryChart : public QWidget {
    Q_OBJECT
  public:
    explicit HistoryChart(QWidget* parent = nullptr);
    ~HistoryChart() override;

    // A market's series over exactly [fromMs, toMs], in buckets of `bucket`.
    void Show(const history::Series& series, qint64 fromMs, qint64 toMs, std::chrono::seconds bucket);
    void Clear();

    QChartView* prices() const { return prices_; }
    QChartView* volume() const { return volume_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Both plots start and end at the same x, whatever their labels' widths.
    void AlignPlots();

    QChartView* prices_ = nullptr;
    QChartView* volume_ = nullptr;
    QCategoryAxis* priceTimes_ = nullptr;
    QCategoryAxis* volumeTimes_ = nullptr;
    QCategoryAxis* priceAxis_ = nullptr;
    QCategoryAxis* volumeAxis_ = nullptr;
    std::unique_ptr<MedianBand> band_;
    QLineSeries* volumeTop_ = nullptr;
    bool aligning_ = false;
};

}  // namespace tavro::gui
