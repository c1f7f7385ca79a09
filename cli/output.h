#pragma once

// What a command prints, in the three formats: an aligned table for people, CSV for
// spreadsheets and scripts, JSON for programs. Everything here is UTF-8.

#include <chrono>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::analysis {
struct FormFigure;
struct FormStatistics;
}  // namespace tavro::analysis

namespace tavro::cli {

enum class Format { Table, Csv, Json };

// One field of a row: its text, and its number when the field is one (JSON gets a number).
struct Cell {
    std::string text;  // as CSV and JSON give it: numbers plain, codes in English for scripts
    std::optional<double> number;
    bool isInteger = false;
    bool unreadNumber = false;      // a number field whose number we could not read: JSON null
    std::string people = {};        // what a table shows instead of `text`, when that is a code
    std::optional<bool> flag = {};  // a yes or no: a JSON boolean
    std::string jsonText = {};      // JSON's text when it differs from CSV's (a time in ISO 8601)
};

// A code for scripts ("ok", "per_unit") with the words a table shows for it.
Cell Code(std::string code, std::string people);
// A row's state: "ok" or "failed: <reason>" for scripts, 完成 or 失败：<reason> for people.
Cell State(bool ok, const std::string& reasonUtf8);
// A yes or no: "yes"/"no" in CSV, a boolean in JSON, 是/否 in a table.
Cell Flag(bool value);
// A price form's name for scripts and for people.
Cell FormCell(std::string_view formName);

// A number field without a number (an unrecognised price, a failed row): empty in a table and
// in CSV, null in JSON.
inline Cell NoNumber() {
    return {{}, std::nullopt, false, true};
}

// How a table shows a number: grouped by thousands, with the decimals its column needs (none
// for a column of whole numbers, two, or four significant digits for a column below 1). CSV
// and JSON keep the full value.
std::string TableNumber(const Cell& cell, int decimals);

// The caption a table gives a column key, in Chinese; the key itself when it has none.
std::string ColumnCaption(std::string_view key);

// Cells of the site's text (GBK, shown as UTF-8), of a number as its plain text says it (none
// for a number not read), of a count.
Cell TextCell(std::string_view gbk);
Cell Number(double value);
Cell Count(size_t value);
// A figure of a form's statistics as its kind says: a count, or a number.
Cell FigureCell(const analysis::FormFigure& figure, const analysis::FormStatistics& form);

struct Listing {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
    // A list longer than a command goes through: how many rows it shows of how many.
    struct Truncated {
        size_t shown = 0;
        size_t of = 0;
    };
    std::optional<Truncated> truncated = {};
};

// The characters of valid UTF-8 (what DecodeGbk gives, what a user's checked input is).
std::u32string CodePoints(std::string_view utf8);

// The columns a terminal needs for a text: East Asian wide characters take two.
size_t DisplayWidth(const std::string& utf8);

// A progress line for a terminal ("正在比价 3 / 9：<服务器>"): a bar of its first "done / total"
// before it, control characters of site text replaced. Never throws, whatever the digits.
std::string ProgressLine(const std::string& line);

// Control characters of site text become U+FFFD: a table goes to a terminal. Its header is
// in Chinese; CSV and JSON keep the keys.
std::string AsTable(const Listing& listing);
std::string AsCsv(const Listing& listing);
// An array of objects, one per row, the column names as keys.
nlohmann::ordered_json AsJson(const Listing& listing);

}  // namespace tavro::cli
