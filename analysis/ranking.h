#pragma once

// The hot games' turnover ranking as it ended, partial or whole: what the ranking publishes,
// never changed once published.

#include <chrono>
#include <vector>

#include "analysis/results.h"
#include "scrape/text.h"

namespace tavro::analysis {

using scrape::Text;

struct RankedGame {
    Text name;
    Text key;
    Text total;  // the ranking's total text, empty when its page failed
    bool fetched = true;
    Text failure;  // GBK
};

struct Ranking {
    std::chrono::system_clock::time_point fetchedAt;
    std::vector<RankedGame> games;  // in the hot list's order
    Text summary;                   // GBK: the status line the ranking ended with
};

}  // namespace tavro::analysis
