#pragma once

// The figures of a price form's statistics, each declared once: the name tavro-cli gives it,
// the caption the analysis window shows it under, what it is and how it is read. The panel,
// the command line's three formats and the comparison's columns all iterate this table, so a
// new figure is one row here and its computation in the statistics.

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

struct FormFigure {
    std::string_view field;    // tavro-cli's column and JSON key
    std::string_view caption;  // the analysis panel's; empty where the panel does not show it
    FigureKind kind;
    double (*read)(const FormStatistics&);
    PriceEnd end = PriceEnd::None;
};

inline constexpr FormFigure kFormFigures[] = {
    {"count", "", FigureKind::Count, [](const FormStatistics& f) { return static_cast<double>(f.count); }},
    {"min", "最低单价", FigureKind::Price, [](const FormStatistics& f) { return f.min; }, PriceEnd::Lowest},
    {"p25", "25%分位", FigureKind::Price, [](const FormStatistics& f) { return f.p25; }},
    {"median", "中位单价", FigureKind::Price, [](const FormStatistics& f) { return f.median; }},
    {"p75", "75%分位", FigureKind::Price, [](const FormStatistics& f) { return f.p75; }},
    {"max", "最高单价", FigureKind::Price, [](const FormStatistics& f) { return f.max; }, PriceEnd::Highest},
    {"mean", "平均单价", FigureKind::Price, [](const FormStatistics& f) { return f.mean; }},
    {"pooled", "加权均价", FigureKind::Price, [](const FormStatistics& f) { return f.pooled; }},
    {"outliers", "异常单价", FigureKind::Count,
     [](const FormStatistics& f) { return static_cast<double>(f.outliers); }},
    {"median_without_outliers", "剔除异常中位", FigureKind::Price,
     [](const FormStatistics& f) { return f.medianWithoutOutliers; }},
};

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
