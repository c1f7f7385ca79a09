/*
 * Builds a tab that shows a ranking of games as a horizontal bar chart, with a status line and a
 * CSV export button. The constructor creates the chart's single bar set, its category axis and its
 * labelled value axis once. Show then refills them from each new ranking. It keeps that ranking so
 * the export button and ExportCsv can write it later. Bars are sorted highest total first, and
 * bars() returns them in that order.
 */
#include "gui/ranking/ranking_tab.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/exports.h"
#include "gui/shared/csv_file.h"
#include "gui/shared/display.h"
#include "gui/shared/nice_axis.h"

namespace tavro::gui {
namespace {

// At most this many gaps between value ticks on the amount axis, as passed to NiceValueTicks.
constexpr int kMostAmountGaps = 4;

}  // namespace

RankingTab::RankingTab(QWidget* parent) : QWidget(parent) {
    setObjectName("热门排行");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    line_ = new QLabel("主窗口的“统计成交”完成后，这里按交易额排出热门游戏。", this);
    line_->setObjectName("排行状态");
    line_->setTextFormat(Qt::PlainText);
    export_ = new QPushButton("导出 CSV…", this);
    export_->setObjectName("导出排行 CSV");
    bar->addWidget(line_, 1);
    bar->addWidget(export_);
    layout->addLayout(bar);
    chart_ = new QChartView(new QChart, this);
    chart_->setObjectName("热门排行图");
    chart_->setRenderHint(QPainter::Antialiasing);
    QChart* chart = chart_->chart();
    chart->legend()->hide();
    totals_ = new QBarSet("交易额");
    auto* series = new QHorizontalBarSeries;
    series->append(totals_);
    // Each game's total is written beside its name, grouped by thousands, in whole yuan.
    chart->addSeries(series);
    games_ = new QBarCategoryAxis;
    amounts_ = NewLabelledAxis();
    amounts_->setTitleText("交易额（元）");
    chart->addAxis(games_, Qt::AlignLeft);
    chart->addAxis(amounts_, Qt::AlignBottom);
    series->attachAxis(games_);
    series->attachAxis(amounts_);
    layout->addWidget(chart_, 1);
    connect(export_, &QPushButton::clicked, this, [this] {
        // Until a ranking has been shown there is nothing to export, so the click does nothing.
        if (!ranking_) return;
        const QString path = AskExportPath(
            this, QString("热门排行-%1.csv").arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
        if (!path.isEmpty()) ExportCsv(path);
    });
}

void RankingTab::Show(analysis::RankingPtr ranking) {
    // A null ranking leaves the previous ranking, the status line and the chart as they are.
    if (!ranking) return;
    ranking_ = std::move(ranking);
    line_->setText(Display(ranking_->summary));
    bars_.clear();
    for (const analysis::RankedGame& game : ranking_->games) {
        const QString name = Display(game.name);
        // A game whose page was not fetched still gets a bar, with its name marked; its total goes
        // through scrape::ToNumber.
        bars_.emplace_back(game.fetched ? name : name + "（失败）", scrape::ToNumber(game.total));
    }
    // stable_sort keeps games with equal totals in the ranking's own order: totals 5, 9, 5 become
    // 9, 5, 5, with the two fives in the order they came.
    std::stable_sort(bars_.begin(), bars_.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });

    // The series and axes stay; only their values change.
    totals_->remove(0, totals_->count());
    QStringList names;
    double most = 0;
    // A horizontal bar chart draws its first category at the bottom: the highest goes last.
    for (auto it = bars_.rbegin(); it != bars_.rend(); ++it) {
        *totals_ << it->second;
        // Each category label is the name followed by the total, grouped with no decimals, so the
        // figure shows without data labels on the bars.
        names << QString("%1  %2").arg(it->first,
                                       QString::fromStdString(analysis::GroupedNumber(it->second, 0)));
        most = std::max(most, it->second);
    }
    games_->setCategories(names);
    // With no games or only zero totals, the axis still gets the span 0 to 1, so it is never asked
    // for an empty range.
    ShowValueTicks(amounts_, analysis::NiceValueTicks(0, most > 0 ? most : 1, kMostAmountGaps));
    chart_->chart()->setTitle(QString("热门游戏交易额（%1 个游戏）").arg(bars_.size()));
}

QString RankingTab::ExportCsv(const QString& path) {
    // Like WriteCsvFile, it returns the reason for a failure as text, and the empty string on
    // success; the outcome is also shown in the status line.
    if (!ranking_) return "没有可导出的排行";
    const QString error = WriteCsvFile(path, analysis::RankingCsv(*ranking_));
    line_->setText(error.isEmpty() ? QString("已导出到 %1").arg(path) : QString("导出失败：%1").arg(error));
    return error;
}

}  // namespace tavro::gui
