#pragma once

// CSV as spreadsheets read it (RFC 4180): fields with a comma, a quote, a CR or an LF are
// quoted and their quotes doubled; lines end with CR LF. Texts go out as UTF-8.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::analysis {

// Spreadsheets on Chinese systems take a file for GBK unless it starts with this.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Why a file or a stream could not be written, in the user's words, for the errors a user
// can do something about; nothing for the others, which the caller names its own way.
std::optional<std::string> WriteFailureInWords(int error);

// A cell of text, which may come from the site: one a spreadsheet would run as a formula
// (it begins with = + - @, a tab or a CR) is prefixed with ' (OWASP's advice), control
// characters other than tab, CR and LF become U+FFFD, and it is quoted where RFC 4180 asks.
std::string CsvField(std::string_view utf8);
// A number the program wrote itself ("-5"): quoted where needed, never prefixed.
std::string CsvNumberField(std::string_view number);

struct CsvCell {
    std::string text;
    bool isNumber = false;  // written by the program, not taken from a page
};
inline CsvCell CsvNumber(std::string text) {
    return {std::move(text), true};
}

// A line of text cells (a header), or of cells some of which are the program's numbers.
std::string CsvLine(std::span<const std::string> fields);
std::string CsvLine(std::span<const CsvCell> cells);

// A number as a plain decimal of at most ten significant digits, without trailing zeros or
// an exponent ("52", "49.13", "0.0001"); the empty text for NaN or infinity.
std::string PlainNumber(double value);

// A time as ISO 8601 in UTC, to the second ("2026-12-13T05:34:00Z"), as JSON writes it.
std::string IsoUtc(std::chrono::system_clock::time_point at);

// A time as spreadsheets read a date and time ("2026-12-13 05:34:00"): in UTC for scripts (the
// column says so), or in local time for the window's exports.
enum class TimeZone { Utc, Local };
std::string SpreadsheetTime(std::chrono::system_clock::time_point at, TimeZone zone);

}  // namespace tavro::analysis
