#pragma once

// The site's unit-price texts understood. Two forms exist:
//   "X元/U"   X yuan for one unit U ("49.13元/件"); its value is X.
//   "A元=B U" B units of U for A yuan ("1元=52.00金"); its value is B ÷ A, units per yuan,
//             so a higher value is cheaper.
// Anything else is unrecognised and never guessed at. Full-width digits, point, '/' and '='
// count as their ASCII forms.

#include <string>
#include <string_view>

#include "scrape/text.h"

namespace tavro::analysis {

enum class PriceForm { PerUnit, UnitsPerYuan, Unrecognised };

struct Price {
    PriceForm form = PriceForm::Unrecognised;
    double value = 0;       // X, or B ÷ A
    std::string_view unit;  // GBK bytes inside the parsed text
};

Price ParsePrice(std::string_view text);

// The yuan of a deal's amount text, exactly as ToNumber reads it, only faster for the plain
// decimals the site writes.
double AmountValue(std::string_view text);

// The units a deal of `amountYuan` bought at `price` (0 for an unrecognised price).
double UnitsBought(const Price& price, double amountYuan);

// A value in the site's own terms, GBK: "49.13元/件", "1元=52.00金". Values below one
// hundredth keep four significant digits instead of two decimals.
scrape::Text FormatPrice(PriceForm form, double value, std::string_view unit);

// The machine-readable name of a form: "per_unit", "units_per_yuan", "unrecognised".
std::string_view FormName(PriceForm form);

}  // namespace tavro::analysis
