#pragma once

// 热门排行: the hot games' turnover as a horizontal bar chart, highest first.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "analysis/ranking.h"
#endif

class QChartView;
class QBarSet;
class QBarCategoryAxis;
class QCategoryAxis;

namespace tavro::gui {

class RankingTab : public QWidget {
    Q_OBJECT
  public:
    explicit RankingTab(QWidget* parent = nullptr);
    void Show(analysis::RankingPtr ranking);
    QString ExportCsv(const QString& path);

    // The bars as drawn, top to bottom: a game's name (marked when its page failed) and total.
    const std::vector<std::pair<QString, double>>& bars() const { return bars_; }
    QChartView* chart() const { return chart_; }
    QLabel* line() const { return line_; }

  private:
    analysis::RankingPtr ranking_;
    std::vector<std::pair<QString, double>> bars_;
    QLabel* line_ = nullptr;
    QPushButton* export_ = nullptr;
    QChartView* chart_ = nullptr;
    QBarSet* totals_ = nullptr;
    QBarCategoryAxis* games_ = nullptr;
    QCategoryAxis* amounts_ = nullptr;
};

}  // namespace tavro::gui
