#pragma once

// The ranking's scratch list: every row's amount of a deal list page, added up as text.

#include "controls/controls.h"
#include "scrape/workspace.h"

namespace tavro::ranking {

// Cuts every row's amount into `scratch` (emptied first), at position 1.
void WalkAmounts(scrape::ScrapeWorkspace& workspace, scrape::Text scrape::ScrapeWorkspace::*section,
                 controls::Controls& controls, controls::ListView scratch);

// Adds up column 0 of every row as the site's tool always has: the running total is a text,
// read with ToNumber and written back with "%.13g" after each addition. No rows: empty text.
scrape::Text AddUpAmounts(controls::Controls& controls, controls::ListView scratch);

}  // namespace tavro::ranking
