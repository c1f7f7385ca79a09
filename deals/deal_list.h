#pragma once

// The site's deal list, which the deal query and the ranking both cut: its rows stand between
// the header row's end and the pager, separated by the start of the next row.

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/deal_snapshot.h"
#include "net/fetch_page.h"
#include "scrape/piece_walk.h"

namespace tavro::deals {

const scrape::Markers& DealSection();
// 27 bytes: one space first, nothing after "listmain".
inline constexpr std::string_view kDealDelimiter = " </div><div class=\"listmain";
const scrape::Markers& AmountMarkers();
inline constexpr scrape::Markers kTitleMarkers{"_blank\">", "</a></li>"};
inline constexpr scrape::Markers kLinkMarkers{"<a href=\"", "\""};
inline constexpr scrape::Markers kUnitPriceMarkers{"<span class=\"orange\">", "</span></li>"};
// Amounts go in at position 1, not appended; the total does not depend on the order.
inline constexpr int kAmountPosition = 1;

// Every row of a cut deal section with its four values side by side, in page order: row i
// holds what the walks put at index i of 定单, 定单1 and 单价 (and, for the amounts, what
// they insert into the scratch list in their own order).
analysis::DealRows CutDealRows(std::string_view section);
// The same rows viewing `page`, which they keep alive, without a copy of their values.
analysis::DealRows CutDealRows(std::shared_ptr<const scrape::Text> page, std::string_view section);

// Told of each row as soon as it is cut, its values viewing the workspace's section.
using RowCut = std::function<void(const analysis::DealRow&)>;

// Splits a deal section (viewed in the page, which must outlive the workspace's pieces) once
// and cuts every row's four values: the rows a walk per list would give, in the same order,
// with the pieces and the piece index where a walk leaves them. The section is not copied:
// the pieces view it where it lies.
analysis::DealRows CutDealSection(scrape::ScrapeWorkspace& workspace, std::string_view section,
                                  const RowCut& cut = {});

// The pager under the list, and in it the count the site reports ("共 N 单").
const scrape::Markers& PagerMarkers();
const scrape::Markers& CountMarkers();
// That count on a whole page, as it stands, viewed in the page.
std::string_view ViewSiteCount(std::string_view page);

// Where a deal list page's parts stand, each looked for once: a page is megabytes, and every
// pass over it costs as much as a good part of the cut.
struct DealPage {
    scrape::Located list;    // the deal section
    std::string_view pager;  // the pager's text, empty when there is none
};
DealPage LocateDealPage(std::string_view page);
// The longest count a snapshot keeps: 20 digits pass every count a list can have.
inline constexpr size_t kMaxCountBytes = 20;

// A deal list page as a snapshot of one selection, touching no control: its rows, the site's
// count, the total as the main window gives it, and whether the page arrived and held a whole
// list (its start and its end) with a count of a number's length.
analysis::DealSnapshot MakeSnapshot(const net::FetchResult& fetched, analysis::Named game,
                                    analysis::Named area, analysis::Named server, analysis::Named category);
// The same, from rows already cut from `page` (the fetched body, wherever it has been moved
// to since) and their total.
analysis::DealSnapshot MakeSnapshot(const net::FetchResult& fetched, const DealPage& page,
                                    analysis::DealRows rows, scrape::Text total, analysis::Named game,
                                    analysis::Named area, analysis::Named server, analysis::Named category);

}  // namespace tavro::deals
