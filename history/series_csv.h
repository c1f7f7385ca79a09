#pragma once

#include <array>
#include <string>
#include <string_view>

#include "history/store.h"

namespace tavro::history {

// A series point's columns, in order, wherever a series is written out.
inline constexpr std::array<std::string_view, 11> kSeriesColumns = {
    "time", "form", "unit", "median", "p25", "p75", "min", "max", "new_deals", "turnover", "state"};

// A market's series as CSV, the columns `tavro-cli history` prints: numbers not read are
// empty cells. The file writer puts the byte order mark first.
std::string SeriesCsv(const Series& series);

}  // namespace tavro::history
