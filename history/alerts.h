#pragma once

// A price alert on a watched market, in the site's own terms: "中位单价 低于 50" for a market
// priced "X元/件", "最便宜成交 高于 60" for one priced "1元=B金" (more units a yuan is cheaper).

#include <optional>
#include <span>
#include <string>

#include "analysis/statistics.h"

namespace tavro::history {

enum class AlertFigure { Median = 0, Cheapest = 1 };
enum class AlertDirection { Below = 0, Above = 1 };

struct Alert {
    AlertFigure figure = AlertFigure::Median;
    AlertDirection direction = AlertDirection::Below;
    double threshold = 0;
};

// The figure in the site's terms: the median, or the cheapest deal (the lowest price a unit,
// the most units a yuan). None for a form it cannot read.
std::optional<double> AlertValue(const analysis::FormStatistics& form, AlertFigure figure);

// Whether a value stands past the threshold.
bool Crossed(const Alert& alert, double value);

// "中位单价 低于 50元/件", "最便宜成交 高于 1元=60金" (UTF-8).
std::string Describe(const Alert& alert, analysis::PriceForm form, const std::string& unitUtf8);

// What one refresh does to an alert that stood `wasCrossed`: it crosses (notify once), stays
// as it was, or comes back (ready to notify again).
enum class AlertChange { None, Crossed, Cleared };
AlertChange Judge(const Alert& alert, bool wasCrossed, std::optional<double> value);
// The same for a refresh's statistics (most deals first): judged on its main form.
AlertChange Judge(const Alert& alert, bool wasCrossed, std::span<const analysis::FormStatistics> forms);

}  // namespace tavro::history
