#pragma once

#include "scrape/extract.h"

namespace tavro::ranking {

// The home page's hot-games block.
const scrape::Markers& HotGamesSection();
// Whether the home page holds the hot games' block (empty or not).
bool HoldsHotGames(std::string_view page);

}  // namespace tavro::ranking
