#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/store.h"

namespace tavro::history {

// A series point's columns, in order, wherever a series is written out: the key scripts read
// (tavro-cli's CSV and JSON) and the caption people read (the window's export).
struct SeriesColumn {
    std::string_view key, caption;
};
inline constexpr std::array<SeriesColumn, 12> kSeriesColumns = {{
    {"time_utc", "时间"},
    {"form", "计价方式"},
    {"unit", "单位"},
    {"median", "中位单价"},
    {"p25", "25%分位"},
    {"p75", "75%分位"},
    {"min", "最低单价"},
    {"max", "最高单价"},
    {"change_pct", "较上次（%）"},
    {"new_deals", "新成交"},
    {"turnover", "成交额"},
    {"state", "状态"},
}};

// Each point's median against the last point before it that had one, in percent of the price
// a trader pays (+ is dearer); none for the first, or where either has no median.
std::vector<std::optional<double>> MedianChanges(const Series& series);

// A market's series as the window exports it for a spreadsheet: Chinese captions, local times,
// numbers not read as empty cells. The file writer puts the byte order mark first.
std::string SeriesCsv(const Series& series);

}  // namespace tavro::history
