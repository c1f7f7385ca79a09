#include "analysis/price.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>

#include "scrape/gbk.h"

namespace tavro::analysis {
namespace {

// "元" in code page 936.
constexpr std::string_view kYuan = "\xD4\xAA";
constexpr unsigned char kFullWidthLead = 0xA3;
constexpr int kMaxNumberBytes = 48;  // longer is no price the site writes

// One character of the text as ASCII, folding the full-width forms a price may use; 0 for
// anything else. `width` is how many bytes it took.
char FoldedAt(std::string_view text, size_t at, size_t& width) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        width = 1;
        return static_cast<char>(byte);
    }
    width = 2;
    if (at + 1 >= text.size() || byte != kFullWidthLead) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // Full-width ASCII sits at A3A1..A3FE, in ASCII order from '!'.
    if (second >= 0xA1 && second <= 0xFE) return static_cast<char>('!' + (second - 0xA1));
    return 0;
}

// Exact powers of ten a double holds: a mantissa of at most 15 digits divided by one of
// these is rounded once, correctly, as from_chars would round it.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactDigits = 15;

// A decimal number (digits, at most one point, at least one digit) starting at `at`;
// advances `at` past it. No sign, no exponent: the site writes neither. Up to 15
// significant digits the value is the mantissa divided by an exact power of ten, rounded
// once, as from_chars rounds it; longer numbers go to from_chars.
bool ReadNumber(std::string_view text, size_t& at, double& value) {
    std::array<char, kMaxNumberBytes> digits{};
    size_t length = 0;
    uint64_t mantissa = 0;
    int significant = 0;
    int decimals = 0;
    bool point = false;
    bool anyDigit = false;
    while (at < text.size()) {
        size_t width = 1;
        const char c = FoldedAt(text, at, width);
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (significant > 0 || c != '0') {
                ++significant;
                mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            }
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        if (length == digits.size()) return false;
        digits[length++] = c;
        at += width;
    }
    if (!anyDigit) return false;
    if (significant <= kExactDigits && decimals < static_cast<int>(std::size(kPowersOfTen))) {
        value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
        return true;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + length, value);
    return error == std::errc() && end == digits.data() + length && std::isfinite(value);
}

bool Expect(std::string_view text, size_t& at, char wanted) {
    if (at >= text.size()) return false;
    size_t width = 1;
    if (FoldedAt(text, at, width) != wanted) return false;
    at += width;
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Decimal(double value) {
    char buffer[64];
    if (value != 0 && std::fabs(value) < 0.01) {
        std::snprintf(buffer, sizeof buffer, "%.4g", value);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
    }
    return buffer;
}

}  // namespace

Price ParsePrice(std::string_view text) {
    text = Trimmed(text);
    size_t at = 0;
    double first = 0;
    if (!ReadNumber(text, at, first) || !text.substr(at).starts_with(kYuan)) return {};
    at += kYuan.size();
    if (Expect(text, at, '/')) {
        const std::string_view unit = Trimmed(text.substr(at));
        if (unit.empty()) return {};
        return {PriceForm::PerUnit, first, unit};
    }
    if (!Expect(text, at, '=') || first <= 0) return {};
    double units = 0;
    if (!ReadNumber(text, at, units)) return {};
    const std::string_view unit = Trimmed(text.substr(at));
    if (unit.empty()) return {};
    return {PriceForm::UnitsPerYuan, units / first, unit};
}

double AmountValue(std::string_view text) {
    constexpr double kNotRead = std::numeric_limits<double>::quiet_NaN();
    constexpr size_t kGroup = 3;
    text = Trimmed(text);
    // A sign is read as written: what the page says, not what a deal should be.
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const size_t point = std::min(text.find('.'), text.size());
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point < text.size() ? text.substr(point + 1) : std::string_view();
    auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !digits(fraction) || (point < text.size() && fraction.empty())) return kNotRead;
    double value = kNotRead;
    if (whole.find(',') == std::string_view::npos) {
        if (!digits(whole)) return kNotRead;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return negative ? -value : value;
    }
    std::string plain;
    {
        // Grouped by thousands or not read at all: "1,000" is a thousand, never 1.
        size_t start = 0;
        for (size_t comma = whole.find(','); start <= whole.size(); comma = whole.find(',', start)) {
            const std::string_view group =
                whole.substr(start, comma == std::string_view::npos ? comma : comma - start);
            const bool first = start == 0;
            if (!digits(group) || group.empty() || group.size() > kGroup ||
                (!first && group.size() != kGroup))
                return kNotRead;
            plain += group;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    plain.append(".").append(fraction).append("0");
    std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return negative ? -value : value;
}

double UnitsBought(const Price& price, double amountYuan) {
    switch (price.form) {
        case PriceForm::PerUnit:
            return price.value > 0 ? amountYuan / price.value : 0;
        case PriceForm::UnitsPerYuan:
            return amountYuan * price.value;
        case PriceForm::Unrecognised:
            return 0;
    }
    return 0;
}

scrape::Text FormatPrice(PriceForm form, double value, std::string_view unit) {
    static const scrape::Text kYuanText = scrape::Gbk("元");
    if (!std::isfinite(value)) return {};
    switch (form) {
        case PriceForm::PerUnit:
            return scrape::ConcatText(Decimal(value), kYuanText, "/", unit);
        case PriceForm::UnitsPerYuan:
            return scrape::ConcatText("1", kYuanText, "=", Decimal(value), unit);
        case PriceForm::Unrecognised:
            return {};
    }
    return {};
}

std::optional<double> DearerPercent(PriceForm form, double then, double now) {
    if (form == PriceForm::Unrecognised || !std::isfinite(then) || !std::isfinite(now) || then <= 0 ||
        now <= 0)
        return std::nullopt;
    constexpr double kPercent = 100;
    // Yuan a unit is 1 ÷ units a yuan: the change of what one pays is then ÷ now − 1.
    return form == PriceForm::UnitsPerYuan ? (then / now - 1) * kPercent : (now / then - 1) * kPercent;
}

std::string_view FormName(PriceForm form) {
    switch (form) {
        case PriceForm::PerUnit:
            return "per_unit";
        case PriceForm::UnitsPerYuan:
            return "units_per_yuan";
        case PriceForm::Unrecognised:
            return "unrecognised";
    }
    return "unrecognised";
}

}  // namespace tavro::analysis
