#pragma once

// A price alert on a watched market, in the trader's terms: "中位单价 便宜于 50元/件",
// "最便宜成交 贵于 1元=60金". Dearer and cheaper speak of the price a trader pays, whichever
// way the site writes it (for "1元=B金" more units a yuan is cheaper).

#include <optional>
#include <span>
#include <string>

#include "analysis/statistics.h"

namespace tavro::history {

enum class AlertFigure { Median = 0, Cheapest = 1 };
enum class AlertDirection { Cheaper = 0, Dearer = 1 };

struct Alert {
    AlertFigure figure = AlertFigure::Median;
    AlertDirection direction = AlertDirection::Cheaper;
    double threshold = 0;  // in the form's own terms: yuan a unit, or units a yuan
};

// The figure in the site's terms: the median, or the cheapest deal (the lowest price a unit,
// the most units a yuan). None for a form it cannot read.
std::optional<double> AlertValue(const analysis::FormStatistics& form, AlertFigure figure);

// Whether a value of the form stands past the threshold, on the alert's side.
bool Crossed(const Alert& alert, analysis::PriceForm form, double value);

// "中位单价 便宜于 50元/件", "最便宜成交 贵于 1元=60金" (UTF-8).
std::string Describe(const Alert& alert, analysis::PriceForm form, const std::string& unitUtf8);

// What one refresh does to an alert that stood `wasCrossed`: it crosses (notify once), stays
// as it was, or comes back (ready to notify again).
enum class AlertChange { None, Crossed, Cleared };
AlertChange Judge(const Alert& alert, bool wasCrossed, analysis::PriceForm form, std::optional<double> value);
// The same for a refresh's statistics (most deals first): judged on its main form.
AlertChange Judge(const Alert& alert, bool wasCrossed, std::span<const analysis::FormStatistics> forms);

}  // namespace tavro::history
