#include "deals/deal_list.h"

#include "scrape/gbk.h"

namespace tavro::deals {

const scrape::Markers& DealSection() {
    static const scrape::Text start = scrape::Gbk(">成交时间</li>");
    static const scrape::Markers markers{start, "<div class=\"pagebox beta\">"};
    return markers;
}

const scrape::Markers& AmountMarkers() {
    static const scrape::Text end = scrape::Gbk("元</li>");
    static const scrape::Markers markers{"<li class=\"orange\">", end};
    return markers;
}

const scrape::Markers& PagerMarkers() {
    static const scrape::Text end = scrape::Gbk("页</li>");
    static const scrape::Markers markers{"<li class=\"yeshu\">", end};
    return markers;
}

const scrape::Markers& CountMarkers() {
    static const scrape::Text start = scrape::Gbk("共 ");
    static const scrape::Text end = scrape::Gbk(" 单");
    static const scrape::Markers markers{start, end};
    return markers;
}

std::string_view ViewSiteCount(std::string_view page) {
    return scrape::ViewBetween(scrape::ViewBetween(page, PagerMarkers()), CountMarkers());
}

DealPage LocateDealPage(std::string_view page) {
    return {scrape::Locate(page, DealSection()), scrape::ViewBetween(page, PagerMarkers())};
}

analysis::DealSnapshot MakeSnapshot(const net::FetchResult& fetched, const DealPage& page,
                                    analysis::DealRows rows, scrape::Text total, analysis::Named game,
                                    analysis::Named area, analysis::Named server, analysis::Named category) {
    analysis::DealSnapshot snapshot;
    snapshot.game = std::move(game);
    snapshot.area = std::move(area);
    snapshot.server = std::move(server);
    snapshot.category = std::move(category);
    snapshot.fetchedAt = std::chrono::system_clock::now();
    const scrape::Block list = page.list.block;
    snapshot.listBegins = list != scrape::Block::Missing;
    if (fetched.outcome != net::FetchOutcome::Ok) {
        snapshot.state = analysis::SnapshotState::FetchFailed;
        snapshot.failure = net::DescribeFailure(fetched);
    } else if (list != scrape::Block::Whole) {
        // A list without its end (a page cut off, an empty 204, a compressed body) is not an
        // empty list: what it held is unknown.
        snapshot.state = analysis::SnapshotState::NotRecognised;
        snapshot.failure = scrape::LayoutNotRecognised();
    }
    const std::string_view count = scrape::ViewBetween(page.pager, CountMarkers());
    // The count is a number: a longer text is no count the site writes, and is not kept.
    if (count.size() <= kMaxCountBytes) {
        snapshot.siteCount = scrape::Text(count);
    } else if (snapshot.state == analysis::SnapshotState::Ok) {
        snapshot.state = analysis::SnapshotState::NotRecognised;
        snapshot.failure = scrape::LayoutNotRecognised();
    }
    snapshot.rows = std::move(rows);
    snapshot.total = std::move(total);
    return snapshot;
}

analysis::DealSnapshot MakeSnapshot(const net::FetchResult& fetched, analysis::Named game,
                                    analysis::Named area, analysis::Named server, analysis::Named category) {
    const DealPage page = LocateDealPage(fetched.body);
    analysis::DealRows rows = CutDealRows(page.list.value);
    scrape::Text total = analysis::WindowTotal(rows);
    return MakeSnapshot(fetched, page, std::move(rows), std::move(total), std::move(game), std::move(area),
                        std::move(server), std::move(category));
}

namespace {

// Every piece's four values, one row a piece, in piece order, viewed where they stand (and
// so handed to `cut`, if given, as each row is cut).
std::vector<analysis::DealRow> ViewsOf(const scrape::Pieces& pieces, const RowCut& cut = {}) {
    std::vector<analysis::DealRow> rows;
    rows.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        rows.push_back({scrape::ViewBetween(piece, kTitleMarkers), scrape::ViewBetween(piece, kLinkMarkers),
                        scrape::ViewBetween(piece, kUnitPriceMarkers),
                        scrape::ViewBetween(piece, AmountMarkers())});
        if (cut) cut(rows.back());
    }
    return rows;
}

}  // namespace

analysis::DealRows CutDealSection(scrape::ScrapeWorkspace& workspace, std::string_view section,
                                  const RowCut& cut) {
    workspace.pieces = scrape::SplitText(section, kDealDelimiter);
    // Where a walk over every piece leaves it: one past the last, and at least 1.
    workspace.pieceIndex = static_cast<int>(workspace.pieces.size()) + 1;
    // Copied once, all into one block.
    return analysis::DealRows(ViewsOf(workspace.pieces, cut));
}

analysis::DealRows CutDealRows(std::string_view section) {
    return analysis::DealRows(ViewsOf(scrape::SplitText(section, kDealDelimiter)));
}

analysis::DealRows CutDealRows(std::shared_ptr<const scrape::Text> page, std::string_view section) {
    return analysis::DealRows(ViewsOf(scrape::SplitText(section, kDealDelimiter)), std::move(page));
}

}  // namespace tavro::deals
