#pragma once

// The figures of a price form's statistics, each declared once: the name tavro-cli gives it,
// the caption the window shows it under, what it is, how it is read and where it is shown.
// The analysis panel and tavro-cli stats, the comparison (its tab, CSV and tavro-cli compare)
// and the history (what the store keeps for each refresh, its CSV and tavro-cli history) all
// iterate this table: a new figure is one row here and its computation in the statistics,
// and it reaches every front end unless its row says otherwise.

#include <algorithm>
#include <array>
#include <string_view>

#include "analysis/statistics.h"

namespace tavro::analysis {

enum class FigureKind {
    Price,  // a value in the form's terms, shown as the site writes prices
    Count,  // a number of deals
};

// Which end of the prices a figure is: for units per yuan the lowest value is the dearest.
enum class PriceEnd { None, Lowest, Highest };

// The front ends a figure reaches beyond tavro-cli stats, which shows them all.
enum FigureReach : unsigned {
    kInComparison = 1,  // a column of the comparison's tab, its CSV and tavro-cli compare
    kInHistory = 2,     // kept for each refresh, a column of the history's CSV and tavro-cli history
    kInPanel = 4,       // a line of the analysis panel
    kEverywhere = kInComparison | kInHistory | kInPanel,
};

struct FormFigure {
    std::string_view field;    // tavro-cli's column and JSON key, the history's name for it
    std::string_view caption;  // the window's and a table's
    FigureKind kind;
    double (*read)(const FormStatistics&);
    PriceEnd end = PriceEnd::None;
    unsigned reach = kEverywhere;
};

inline constexpr FormFigure kFormFigures[] = {
    // The panel counts a form's deals its own way.
    {"count", "笔数", FigureKind::Count, [](const FormStatistics& f) { return static_cast<double>(f.count); },
     PriceEnd::None, kInHistory},
    {"min", "最低单价", FigureKind::Price, [](const FormStatistics& f) { return f.min; }, PriceEnd::Lowest},
    {"p25", "25%分位", FigureKind::Price, [](const FormStatistics& f) { return f.p25; }, PriceEnd::None,
     kInHistory | kInPanel},
    {"median", "中位单价", FigureKind::Price, [](const FormStatistics& f) { return f.median; }},
    {"p75", "75%分位", FigureKind::Price, [](const FormStatistics& f) { return f.p75; }, PriceEnd::None,
     kInHistory | kInPanel},
    {"max", "最高单价", FigureKind::Price, [](const FormStatistics& f) { return f.max; }, PriceEnd::Highest},
    {"mean", "平均单价", FigureKind::Price, [](const FormStatistics& f) { return f.mean; }, PriceEnd::None,
     kInHistory | kInPanel},
    {"pooled", "加权均价", FigureKind::Price, [](const FormStatistics& f) { return f.pooled; }},
    {"outliers", "异常单价", FigureKind::Count,
     [](const FormStatistics& f) { return static_cast<double>(f.outliers); }, PriceEnd::None,
     kInHistory | kInPanel},
    {"median_without_outliers", "剔除异常中位", FigureKind::Price,
     [](const FormStatistics& f) { return f.medianWithoutOutliers; }, PriceEnd::None, kInHistory | kInPanel},
};

// The figures that reach a front end, in the table's order: a subset no one keeps by hand.
template <unsigned Reach>
constexpr auto FiguresIn() {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const FormFigure& f : kFormFigures)
            n += (f.reach & Reach) != 0 ? 1 : 0;
        return n;
    }();
    std::array<const FormFigure*, count> figures{};
    size_t at = 0;
    for (const FormFigure& f : kFormFigures) {
        if ((f.reach & Reach) != 0) figures[at++] = &f;
    }
    return figures;
}
inline constexpr auto kComparisonFigures = FiguresIn<kInComparison>();
inline constexpr auto kHistoryFigures = FiguresIn<kInHistory>();

// The row of a field; a name not in the table does not compile where it is used as a constant.
constexpr const FormFigure& FigureOf(std::string_view field) {
    const auto* found = std::find_if(std::begin(kFormFigures), std::end(kFormFigures),
                                     [&](const FormFigure& f) { return f.field == field; });
    if (found == std::end(kFormFigures)) throw "no such figure";  // in a constant expression: a compile error
    return *found;
}

// The panel's figures of the whole deal list, before and after the form's, in this order.
enum class DealFigure { Deals, SiteCount, Turnover, MedianAmount, LargestAmount, Unrecognised, Count };
inline constexpr std::string_view kDealFigureCaptions[] = {"成交笔数",   "站点笔数",   "成交额",
                                                           "中位成交额", "最大成交额", "无法识别"};
static_assert(std::size(kDealFigureCaptions) == static_cast<size_t>(DealFigure::Count));
// The deal figures shown after the form's (the rest stand before them).
inline constexpr DealFigure kFirstDealFigureAfterForms = DealFigure::Unrecognised;

}  // namespace tavro::analysis
