#pragma once

// What a command prints, in the three formats: an aligned table for people, CSV for
// spreadsheets and scripts, JSON for programs. Everything here is UTF-8.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::cli {

enum class Format { Table, Csv, Json };

// One field of a row: its text, and its number when the field is one (JSON gets a number).
struct Cell {
    std::string text;
    std::optional<double> number;
    bool isInteger = false;
    bool unreadNumber = false;  // a number field whose number we could not read: JSON null
};

// A number field without a number (an unrecognised price, a failed row): empty in a table and
// in CSV, null in JSON.
inline Cell NoNumber() {
    return {{}, std::nullopt, false, true};
}

// How a table shows a number: whole numbers as they are, others rounded to two decimals, or
// to four significant digits below 1. CSV and JSON keep the full value.
std::string TableNumber(const Cell& cell);

// Cells of the site's text (GBK, shown as UTF-8), of a number as its plain text says it (none
// for a number not read), of a count.
Cell Text_(std::string_view gbk);
Cell Number(double value);
Cell Count(size_t value);

struct Listing {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

// The characters of valid UTF-8 (what DecodeGbk gives, what a user's checked input is).
std::u32string CodePoints(std::string_view utf8);

// The columns a terminal needs for a text: East Asian wide characters take two.
size_t DisplayWidth(const std::string& utf8);

// A progress line for a terminal ("正在比价 3 / 9：<服务器>"): a bar of its first "done / total"
// before it, control characters of site text replaced. Never throws, whatever the digits.
std::string ProgressLine(const std::string& line);

// Control characters of site text become U+FFFD: a table goes to a terminal.
std::string AsTable(const Listing& listing);
std::string AsCsv(const Listing& listing);
// An array of objects, one per row, the column names as keys.
nlohmann::ordered_json AsJson(const Listing& listing);

}  // namespace tavro::cli
