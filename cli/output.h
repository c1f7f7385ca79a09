#pragma once

// What a command prints, in the three formats: an aligned table for people, CSV for
// spreadsheets and scripts, JSON for programs. Everything here is UTF-8.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tavro::cli {

enum class Format { Table, Csv, Json };

// One field of a row: its text, and its number when the field is one (JSON gets a number).
struct Cell {
    std::string text;
    std::optional<double> number;
    bool isInteger = false;
};

struct Listing {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

// The columns a terminal needs for a text: East Asian wide characters take two.
size_t DisplayWidth(const std::string& utf8);

std::string AsTable(const Listing& listing);
std::string AsCsv(const Listing& listing);
// An array of objects, one per row, the column names as keys.
nlohmann::ordered_json AsJson(const Listing& listing);

}  // namespace tavro::cli
