#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/store.h"

namespace tavro::history {

// A series point's columns, in order, wherever a series is written out: the key scripts read
// (tavro-cli's CSV and JSON) and the caption people read (the window's export). The figures
// the history keeps stand between the point's form and its change, in the table's order.
struct SeriesColumn {
    std::string_view key, caption;
};
std::vector<SeriesColumn> SeriesColumns();

// Each point's median against the last point before it that had one, in percent of the price
// a trader pays (+ is dearer); none for the first, or where either has no median.
std::vector<std::optional<double>> MedianChanges(const Series& series);

// A market's series as the window exports it for a spreadsheet: Chinese captions, local times,
// numbers not read as empty cells. The file writer puts the byte order mark first.
std::string SeriesCsv(const Series& series);

}  // namespace tavro::history
