#pragma once

#include <string>

#include "history/store.h"

namespace tavro::history {

// A market's series as CSV, the columns `tavro-cli history` prints: numbers not read are
// empty cells. The file writer puts the byte order mark first.
std::string SeriesCsv(const Series& series);

}  // namespace tavro::history
