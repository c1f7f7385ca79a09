/*
 * Writes CSV cells and lines for spreadsheets. CsvField cleans and guards text taken from pages,
 * while CsvNumberField only quotes. Both CsvLine overloads join their cells with commas and end
 * with CR LF through JoinLine. PlainNumber, SpreadsheetTime and IsoUtc give the texts that numbers
 * and times are written as. WriteFailureInWords names, in Chinese for the user, the write errors a
 * user can act on.
 */
#include "analysis/csv.h"

#include <ctime>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <vector>

#include "analysis/price.h"
#include "scrape/gbk.h"

namespace tavro::analysis {
namespace {

constexpr int kSignificantDigits = 10;
// What a spreadsheet takes for the start of a formula (OWASP's list).
constexpr std::string_view kFormulaStarts = "=+-@\t\r";
// These survive ReplaceControls, so a cell keeps its line breaks and Quoted wraps it.
constexpr std::string_view kKeptInCells = "\t\r\n";

std::string Quoted(std::string_view utf8) {
    // Quotes only when needed; `a"b` becomes `"a""b"`, and `ab` stays as it is.
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
    std::string quoted = "\"";
    for (const char c : utf8) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

std::optional<std::string> WriteFailureInWords(int error) {
    // Other errno values get nothing, so the caller's own wording applies.
    switch (error) {
        case ENOSPC:
            return "磁盘已满";
        case EDQUOT:
            return "磁盘配额已满";
        case EROFS:
            return "文件系统只读";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EIO:
            return "输入输出错误";
        case ENOENT:
            return "文件夹不存在";
        case ENOTDIR:
            return "路径中有一段不是文件夹";
        case EISDIR:
            return "这是一个文件夹";
        case ENAMETOOLONG:
            return "文件名过长";
        case EMFILE:
        case ENFILE:
            return "打开的文件过多";
        default:
            return std::nullopt;
    }
}

std::string CsvField(std::string_view utf8) {
    const std::string cell = scrape::ReplaceControls(utf8, kKeptInCells);
    // The formula test runs after control characters are replaced. A page's "=1+1" becomes
    // "'=1+1", and so does a page's "-5"; the program's own numbers go through CsvNumberField to
    // stay unprefixed.
    if (cell.empty() || kFormulaStarts.find(cell.front()) == std::string_view::npos) return Quoted(cell);
    std::string prefixed(1, '\'');
    prefixed += cell;
    // Prefixed before quoting, so the ' falls inside the quotes.
    return Quoted(prefixed);
}

std::string CsvNumberField(std::string_view number) {
    return Quoted(number);
}

namespace {

// The fields of one line, each written by `field`, separated by commas, ended by CR LF.
template <typename Cell, typename Field>
std::string JoinLine(std::span<const Cell> cells, Field field) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line.push_back(',');
        line += field(cells[i]);
    }
    line += "\r\n";
    return line;
}

}  // namespace

std::string CsvLine(std::span<const std::string> fields) {
    // The lambda gives JoinLine one callable for the string overload.
    return JoinLine(fields, [](const std::string& text) { return CsvField(text); });
}

std::string CsvLine(std::span<const CsvCell> cells) {
    return JoinLine(cells, [](const CsvCell& cell) {
        // Only cells the program marked as numbers skip the formula guard.
        return cell.isNumber ? CsvNumberField(cell.text) : CsvField(cell.text);
    });
}

std::string PlainNumber(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0) return "0";
    // Ten significant digits: a value worked out from the page's texts (77.70 ÷ 10) reads as
    // the site would write it (7.77), not as its binary neighbour (7.7700000000000005).
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Decimals fill ten significant digits. For 7.77, magnitude 0 gives 9 decimals, "7.770000000",
    // trimmed to "7.77". For 0.0001, magnitude -4 gives 13 decimals. Values of 1e10 or more get 0.
    const int decimals = std::max(0, kSignificantDigits - 1 - magnitude);
    char buffer[400];  // the longest fixed form of a double
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A failed conversion gives the same empty text as NaN.
    if (error != std::errc()) return {};
    std::string text(buffer, end);
    if (text.find('.') != std::string::npos) {
        // Zeros are trimmed only after a point, so "500" keeps its own.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string SpreadsheetTime(std::chrono::system_clock::time_point at, TimeZone zone) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm parts{};
    if (zone == TimeZone::Utc) {
        // The reentrant POSIX forms, which fill the caller's tm instead of shared storage.
        gmtime_r(&seconds, &parts);
    } else {
        localtime_r(&seconds, &parts);
    }
    char buffer[32];
    // Nineteen characters for a four-digit year, within the 32 of the buffer.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    return buffer;
}

std::string IsoUtc(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

}  // namespace tavro::analysis
