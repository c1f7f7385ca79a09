#pragma once

// A market's latest deals, every server of an area side by side, and deal links made safe for
// a browser. Each hands what it cuts over as it cuts it and ends with its value.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/comparison.h"
#include "analysis/deal_snapshot.h"
#include "net/reach.h"

namespace tavro::deals {

// Told of a deal list as it is cut: once the page is there, then every row in page order.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual void Arrived() {}
    virtual void Cut(const analysis::DealRow& row) { (void)row; }
};

// 成交量: the latest deals of one market (names and keys; a server key of net::kNoServer for
// none), whole, failed ones included: the snapshot says how the page went.
analysis::SnapshotPtr QueryLatestDeals(const net::Reach& reach, const analysis::Market& market,
                                       RowSink& sink);
analysis::SnapshotPtr QueryLatestDeals(const net::Reach& reach, const analysis::Market& market);

// An area's servers to compare, as the selectors list them when the comparison starts.
struct ServersOfArea {
    analysis::Named game;
    analysis::Named area;
    analysis::Named category;
    std::vector<analysis::Named> servers;
};

// How a comparison reaches the site: one page at a time, or several at once (`concurrently`
// set, safe from several threads), and whether the run is still wanted while it waits.
struct ComparisonReach {
    const net::SiteHosts& site;
    net::Fetch fetch;
    net::Fetch concurrently;
    std::function<bool()> stale;
};

// 全服比价: the deal list of every server (at most kMaxComparedServers), each cut and summed up
// as the analysis does, at most three requests at once. `changed` gets the comparison as it
// starts and after every server's start and end; the last one comes back.
analysis::ComparisonPtr CompareServers(const ComparisonReach& reach, const ServersOfArea& area,
                                       const std::function<void(const analysis::ComparisonPtr&)>& changed);

// A deal link as the browser should get it: http and https links as they stand, a path on
// the listing host, a scheme-relative link on http:. Nothing for anything else (javascript:,
// file:, local paths, bare names): a page the site controls decides none of those.
std::optional<scrape::Text> ResolveDealLink(std::string_view link, const net::SiteHosts& site);

// "game / area / server / category" as a market is listed (GBK): a name the page did not give
// is shown as its key, no server as "不限".
scrape::Text MarketName(const analysis::Market& market);

}  // namespace tavro::deals
