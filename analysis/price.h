#pragma once

// The site's unit-price texts understood. Two forms exist:
//   "X元/U"   X yuan for one unit U ("49.13元/件"); its value is X.
//   "A元=B U" B units of U for A yuan ("1元=52.00金"); its value is B ÷ A, units per yuan,
//             so a higher value is cheaper.
// Anything else is unrecognised and never guessed at. Full-width digits, point, '/' and '='
// count as their ASCII forms.

#include <optional>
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

// The yuan of a deal's amount text: plain decimals ("1234.50"), or digits grouped by
// thousands ("1,234.50"). Anything else ("", "NaN", "inf", "0x10", "1,00") is NaN: an amount
// not read, which no sum or median counts. The main window's total reads amounts its own way.
double AmountValue(std::string_view text);

// The units a deal of `amountYuan` bought at `price` (0 for an unrecognised price).
double UnitsBought(const Price& price, double amountYuan);

// A value in the site's own terms, GBK: "49.13元/件", "1元=52.00金". Values below one
// hundredth keep four significant digits instead of two decimals.
scrape::Text FormatPrice(PriceForm form, double value, std::string_view unit);

// How much dearer (positive) or cheaper (negative) `now` is than `then`, in percent of the
// price a trader pays: for units per yuan a higher value is cheaper. None where either is not
// a price (zero, not finite, or an unrecognised form).
std::optional<double> DearerPercent(PriceForm form, double then, double now);

// The machine-readable name of a form: "per_unit", "units_per_yuan", "unrecognised".
std::string_view FormName(PriceForm form);

}  // namespace tavro::analysis
