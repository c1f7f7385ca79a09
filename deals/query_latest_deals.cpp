#include "deals/deal_list.h"
#include "deals/deals.h"

namespace tavro::deals {

analysis::SnapshotPtr QueryLatestDeals(const net::Reach& reach, const analysis::Market& market,
                                       RowSink& sink) {
    auto& ws = reach.workspace;
    net::FetchResult fetched = reach.fetch(net::LatestDealsUrl(
        reach.site, {market.game.key, market.area.key, market.server.key, market.category.key}));
    // The page moves into the workspace: a copy would double the query's memory for a moment.
    ws.page = std::move(fetched.body);
    sink.Arrived();
    const DealPage page = LocateDealPage(ws.page);
    // The pager as the main window reads its count from it, whatever that count's length.
    ws.section3 = scrape::Text(page.pager);
    analysis::DealRows rows =
        CutDealSection(ws, page.list.value, [&sink](const analysis::DealRow& row) { sink.Cut(row); });
    scrape::Text total = analysis::WindowTotal(rows);
    return std::make_shared<const analysis::DealSnapshot>(
        MakeSnapshot(fetched, page, std::move(rows), std::move(total), market.game, market.area,
                     market.server, market.category));
}

analysis::SnapshotPtr QueryLatestDeals(const net::Reach& reach, const analysis::Market& market) {
    RowSink quiet;
    return QueryLatestDeals(reach, market, quiet);
}

}  // namespace tavro::deals
