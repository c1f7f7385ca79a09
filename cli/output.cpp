/*
 * Turns a Listing of Cells into the three output forms, and builds the Cells that commands fill it
 * with. AsTable first picks one decimal count per column (DecimalsOf) and turns each cell into
 * text: TableNumber for numbers, otherwise the people words or the text with control characters
 * replaced. It then pads every column to its widest display width, which comes from CodePoints and
 * Wide, and right-aligns number fields. AsCsv and AsJson skip that shaping. CSV keeps each cell's
 * text, and JSON chooses null, boolean, text, integer or double from the cell's fields.
 * ProgressLine puts a fixed-width bar in front of a terminal progress line.
 */
#include "cli/output.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "analysis/axes.h"
#include "analysis/csv.h"
#include "analysis/exports.h"
#include "analysis/figures.h"
#include "scrape/gbk.h"

namespace tavro::cli {
namespace {

// Length of the progress bar in characters; a line at done/total fills int(24 · done/total) of
// them with '#'.
constexpr int kBarWidth = 24;

// A count in a progress line: digits too many for a double are no count.
std::optional<double> CountIn(std::string_view digits) {
    // from_chars must consume the whole span. A partial parse, a range error or an infinite value
    // gives none, so ProgressLine returns the line without a bar instead of failing. For example,
    // "007" reads as 7.
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Code-point ranges a terminal draws two columns wide (the East Asian wide blocks, CJK ideographs
// among them); every other code point counts as one column.
bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// The lead byte sets the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, otherwise
// four. The lead keeps its low bits (mask 0xFF >> (length+1)) and each following byte adds six.
// For 中 (E4 B8 AD): 0xE4 & 0x0F = 4, then (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D = 0x4E2D. A
// sequence cut short by the end of the text still gives one code point, built from the bytes that
// are there.
std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

// For example, "价格" is two wide code points and takes 4 columns, while "ab" takes 2.
size_t DisplayWidth(const std::string& utf8) {
    size_t width = 0;
    for (const char32_t c : CodePoints(utf8))
        width += Wide(c) ? 2 : 1;
    return width;
}

// Control characters are replaced first, so the search and the bar both work on the shown line.
std::string ProgressLine(const std::string& raw) {
    const std::string line = scrape::ReplaceControls(raw);
    // Only the first " / " counts: done is the run of digits just before it, and total is the run
    // just after it, up to the first non-digit.
    const size_t slash = line.find(" / ");
    size_t begin = slash;
    while (begin != std::string::npos && begin > 0 &&
           std::isdigit(static_cast<unsigned char>(line[begin - 1])))
        --begin;
    const size_t end = slash == std::string::npos ? slash : line.find_first_not_of("0123456789", slash + 3);
    // With no " / ", no digits before it, or no digits after it, the line comes back unchanged.
    if (slash == std::string::npos || begin == slash || end == slash + 3) return line;
    const std::string_view view(line);
    const std::optional<double> done = CountIn(view.substr(begin, slash - begin));
    const std::optional<double> total =
        CountIn(view.substr(slash + 3, end == std::string::npos ? std::string_view::npos : end - slash - 3));
    if (!done || !total) return line;
    // max(1.0, total) stops a zero total from dividing by zero, and clamp caps the ratio. For "3 /
    // 9", filled = int(24·3/9) = 8, giving eight '#' and sixteen '-'; "12 / 9" fills all 24.
    const int filled = static_cast<int>(kBarWidth * std::clamp(*done / std::max(1.0, *total), 0.0, 1.0));
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] " + line;
}

// Text cells and non-finite numbers show their text. A negative decimals value means the
// small-column format, so 0.012345 shows as "0.01235".
std::string TableNumber(const Cell& cell, int decimals) {
    if (!cell.number || !std::isfinite(*cell.number)) return cell.text;
    const double value = *cell.number;
    char buffer[400];
    if (decimals < 0) {
        // A column below 1: four significant digits, no grouping to do.
        std::snprintf(buffer, sizeof buffer, "%.4g", value);
        return buffer;
    }
    return analysis::GroupedNumber(value, decimals);
}

namespace {

constexpr int kFractionDigits = 2;
constexpr int kSmallColumn = -1;  // TableNumber's four significant digits

// The decimals one column of numbers is shown with, the same for every row.
int DecimalsOf(const Listing& listing, size_t column) {
    bool whole = true;
    bool small = true;
    for (const auto& row : listing.rows) {
        if (column >= row.size() || !row[column].number || !std::isfinite(*row[column].number)) continue;
        const double value = *row[column].number;
        if (!row[column].isInteger && value != std::trunc(value)) whole = false;
        if (std::fabs(value) >= 1) small = false;
    }
    if (whole) return 0;
    return small ? kSmallColumn : kFractionDigits;
}

// A key and its Chinese header; ColumnCaption walks the table in order and takes the first key
// that matches.
struct ColumnWords {
    std::string_view key, caption;
};
// Every key a command prints, as a table's header says it.
constexpr ColumnWords kColumnWords[] = {
    {"name", "名称"},
    {"key", "键值"},
    {"title", "标题"},
    {"unit_price", "单价"},
    {"price_value", "单价数值"},
    {"price_unit", "单位"},
    {"price_form", "计价方式"},
    {"amount", "金额"},
    {"amount_value", "金额数值"},
    {"link", "链接"},
    {"form", "计价方式"},
    {"unit", "单位"},
    {"total", "交易额"},
    {"total_value", "交易额数值"},
    {"status", "状态"},
    {"state", "状态"},
    {"server", "服务器"},
    {"site_count", "站点笔数"},
    {"deals", "成交笔数"},
    {"time", "时间"},
    {"time_utc", "时间（UTC）"},
    {"new_deals", "新成交"},
    {"turnover", "成交额"},
    {"market", "市场"},
    {"baseline", "基线"},
    {"alert", "提醒"},
    {"game", "游戏"},
    {"area", "区"},
    {"category", "物品类别"},
    {"game_key", "游戏键值"},
    {"area_key", "区键值"},
    {"server_key", "服务器键值"},
    {"category_key", "类别键值"},
    {"every_minutes", "刷新间隔（分钟）"},
    {"change_pct", "较上次（%）"},
    {"last_refresh", "上次刷新"},
};

}  // namespace

// The command's own words are checked before the statistics figures' captions, so a key found in
// kColumnWords wins. An unknown key shows as it stands.
std::string ColumnCaption(std::string_view key) {
    for (const ColumnWords& words : kColumnWords) {
        if (words.key == key) return std::string(words.caption);
    }
    for (const analysis::FormFigure& figure : analysis::kFormFigures) {
        if (figure.field == key) return std::string(figure.caption);
    }
    return std::string(key);
}

// No number is set, so every format treats the cell as text; `people` only replaces the text in a
// table.
Cell Code(std::string code, std::string people) {
    Cell cell{std::move(code), std::nullopt, false};
    cell.people = std::move(people);
    return cell;
}

// The reason goes into both forms: State(false, "超时") gives "failed: 超时" for scripts and 失败：超时 in
// a table.
Cell State(bool ok, const std::string& reasonUtf8) {
    return ok ? Code("ok", "完成") : Code("failed: " + reasonUtf8, "失败：" + reasonUtf8);
}

// Setting `flag` is what makes AsJson emit true or false rather than the "yes"/"no" text.
Cell Flag(bool value) {
    Cell cell = Code(value ? "yes" : "no", value ? "是" : "否");
    cell.flag = value;
    return cell;
}

// Any name other than the two known forms shows 无法识别 in a table, while scripts still get the name
// as given.
Cell FormCell(std::string_view formName) {
    const std::string_view people = formName == "per_unit"         ? "元/单位"
                                    : formName == "units_per_yuan" ? "1元=单位数"
                                                                   : "无法识别";
    return Code(std::string(formName), std::string(people));
}

std::string AsTable(const Listing& listing) {
    // Decimals are fixed once per column over all rows, so the numbers in a column line up.
    std::vector<int> decimals;
    for (size_t c = 0; c < listing.columns.size(); ++c)
        decimals.push_back(DecimalsOf(listing, c));
    std::vector<std::vector<std::string>> shown;
    shown.reserve(listing.rows.size());
    for (const auto& row : listing.rows) {
        std::vector<std::string> cells;
        for (size_t c = 0; c < row.size(); ++c) {
            const Cell& cell = row[c];
            // A cell in a column beyond the header's count has no computed decimals and gets two.
            cells.push_back(cell.number
                                ? TableNumber(cell, c < decimals.size() ? decimals[c] : kFractionDigits)
                                : scrape::ReplaceControls(cell.people.empty() ? cell.text : cell.people));
        }
        shown.push_back(std::move(cells));
    }
    std::vector<std::string> header;
    for (const std::string& column : listing.columns)
        header.push_back(ColumnCaption(column));
    // Widths start at the header captions and grow to the widest shown cell of each column.
    std::vector<size_t> widths;
    for (const std::string& column : header)
        widths.push_back(DisplayWidth(column));
    for (const auto& row : shown) {
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    std::string out;
    auto line = [&](const std::vector<std::string>& cells, const std::vector<bool>& right) {
        std::string text;
        for (size_t c = 0; c < cells.size(); ++c) {
            const std::string pad(widths[c] - DisplayWidth(cells[c]), ' ');
            const bool last = c + 1 == cells.size();
            // Right-aligned cells are always padded. A left-aligned last cell is not, so lines
            // carry no trailing spaces. Columns are separated by two spaces.
            text += right[c] ? pad + cells[c] : cells[c] + (last ? "" : pad);
            if (!last) text += "  ";
        }
        out += text + "\n";
    };
    line(header, std::vector<bool>(header.size(), false));
    for (size_t r = 0; r < listing.rows.size(); ++r) {
        std::vector<bool> right;
        for (const Cell& cell : listing.rows[r])
            right.push_back(cell.number.has_value() || cell.unreadNumber);
        line(shown[r], right);
    }
    return out;
}

// The header row keeps the raw keys, not the captions. Each cell passes its text with whether it
// holds a number.
std::string AsCsv(const Listing& listing) {
    std::string out = analysis::CsvLine(listing.columns);
    for (const auto& row : listing.rows) {
        std::vector<analysis::CsvCell> cells;
        for (const Cell& cell : row)
            cells.push_back({cell.text, cell.number.has_value()});
        out += analysis::CsvLine(cells);
    }
    return out;
}

nlohmann::ordered_json AsJson(const Listing& listing) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& row : listing.rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (size_t c = 0; c < row.size() && c < listing.columns.size(); ++c) {
            const Cell& cell = row[c];
            // The order of checks matters: unread numbers become null, flags become booleans, text
            // cells use jsonText when set, integer-marked numbers become integers, and other
            // numbers become doubles. Cells beyond the columns are dropped. Count(3) gives 3,
            // Number(7.77) gives 7.77, and Flag(true) gives true.
            if (cell.unreadNumber) {
                object[listing.columns[c]] = nullptr;
            } else if (cell.flag) {
                object[listing.columns[c]] = *cell.flag;
            } else if (!cell.number) {
                object[listing.columns[c]] = cell.jsonText.empty() ? cell.text : cell.jsonText;
            } else if (cell.isInteger) {
                object[listing.columns[c]] = static_cast<long long>(*cell.number);
            } else {
                object[listing.columns[c]] = *cell.number;
            }
        }
        rows.push_back(object);
    }
    return rows;
}

Cell TextCell(std::string_view gbk) {
    return {scrape::DecodeGbk(gbk), std::nullopt, false};
}

// When PlainNumber gives no text, the cell is an unread number rather than an empty one.
Cell Number(double value) {
    const std::string text = analysis::PlainNumber(value);
    if (text.empty()) return NoNumber();
    // The number as its plain text says it: 7.77, not its binary neighbour.
    return {text, std::stod(text), false};
}

Cell FigureCell(const analysis::FormFigure& figure, const analysis::FormStatistics& form) {
    const double value = figure.read(form);
    // A Count figure is truncated to size_t, so 12.0 becomes the integer 12; other kinds go
    // through Number.
    return figure.kind == analysis::FigureKind::Count ? Count(static_cast<size_t>(value)) : Number(value);
}

// Marked integer, so JSON gets an integer and DecimalsOf counts the column as whole.
Cell Count(size_t value) {
    return {std::to_string(value), static_cast<double>(value), true};
}

}  // namespace tavro::cli
