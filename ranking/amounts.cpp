/*
 * Cuts each deal row's amount from a list page into a scratch list view, then reads that view's
 * first column back and adds it up with RunningTotal.
 */
#include "ranking/amounts.h"

#include "deals/deal_list.h"
#include "scrape/piece_walk.h"

namespace tavro::ranking {

void WalkAmounts(scrape::ScrapeWorkspace& workspace, scrape::Text scrape::ScrapeWorkspace::*section,
                 controls::Controls& controls, controls::ListView scratch) {
    const scrape::PieceWalk walk{section, deals::DealSection(), deals::kDealDelimiter,
                                 scrape::WalkBound::EveryPiece};
    // Each walk empties the scratch first, inserts one amount per piece, and lets pending events
    // run between pieces.
    scrape::WalkPieces(workspace, workspace.page, walk,
                       {[&] { controls.ListViewClear(scratch); },
                        [&](std::string_view piece) {
                            controls.ListViewInsert(scratch, deals::kAmountPosition,
                                                    scrape::ExtractBetween(piece, deals::AmountMarkers()));
                        },
                        [&] { controls.ProcessPendingEvents(); }});
}

scrape::Text AddUpAmounts(controls::Controls& controls, controls::ListView scratch) {
    scrape::RunningTotal total;
    for (const scrape::Text& amount : controls.ListViewColumn(scratch, 0))
        total.Add(amount);
    return total.text();
}

}  // namespace tavro::ranking
