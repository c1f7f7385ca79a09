// The deal query as it first was, one walk per list, each cutting and splitting
// the deal section again: the oracle the one-pass query is held against.

#include "four_walk_query.h"
#include "controls/report.h"
#include "deals/deal_list.h"
#include "deals/deals.h"
#include "net/site.h"
#include "scrape/gbk.h"
#include "scrape/piece_walk.h"

namespace tavro::testing {
using namespace tavro::deals;
namespace {

using controls::Caption;
using controls::ListBox;
using controls::ListView;
using scrape::ConcatText;
using scrape::Gbk;
using scrape::ScrapeWorkspace;
using scrape::Text;

const Text kQuerying = Gbk("正在查询，请等待.....");
const Text kDone = Gbk("查询完毕！");
const Text kFailed = Gbk("查询失败");
const Text kDealsCaption = Gbk("   成交定单");
const Text kCountBefore = Gbk("成交 ");
const Text kCountAfter = Gbk(" 笔");
const Text kTotalBefore = Gbk("交易 ");
const Text kYuan = Gbk("  元");
const Text kSummaryMiddle = Gbk(" 定单   统计交易额为：  ");
constexpr std::string_view kNameSeparator = "<>";
constexpr std::string_view kThreeSpaces = "   ";

// The design's walk of the amounts: every row's amount into a scratch list view at position 1.
void WalkAmounts(scrape::ScrapeWorkspace& workspace, scrape::Text scrape::ScrapeWorkspace::*section,
                 controls::Controls& controls, controls::ListView scratch) {
    const scrape::PieceWalk walk{section, deals::DealSection(), deals::kDealDelimiter,
                                 scrape::WalkBound::EveryPiece};
    scrape::WalkPieces(workspace, workspace.page, walk,
                       {[&] { controls.ListViewClear(scratch); },
                        [&](std::string_view piece) {
                            controls.ListViewInsert(scratch, deals::kAmountPosition,
                                                    scrape::ExtractBetween(piece, deals::AmountMarkers()));
                        },
                        [&] { controls.ProcessPendingEvents(); }});
}

// Adds up column 0 of every row as the design does: the running total is a text, read
// back and written after each addition.
scrape::Text AddUpAmounts(controls::Controls& controls, controls::ListView scratch) {
    scrape::RunningTotal total;
    for (const scrape::Text& amount : controls.ListViewColumn(scratch, 0))
        total.Add(amount);
    return total.text();
}

void WalkInto(controls::ActionContext& context, Text ScrapeWorkspace::*section, ListBox target,
              const scrape::Markers& value) {
    auto& c = context.controls;
    const scrape::PieceWalk walk{section, DealSection(), kDealDelimiter, scrape::WalkBound::EveryPiece};
    scrape::WalkPieces(
        context.workspace, context.workspace.page, walk,
        {[&] { c.ListBoxClear(target); },
         [&](std::string_view piece) { c.ListBoxAdd(target, scrape::ExtractBetween(piece, value)); },
         [&] { c.ProcessPendingEvents(); }});
}

}  // namespace

void FourWalkQueryLatestDeals(controls::ActionContext& context) {
    auto& c = context.controls;
    auto& ws = context.workspace;
    c.SetCaption(Caption::状态, kQuerying);
    c.SetCaption(Caption::分组框3,
                 ConcatText(controls::CurrentText(c, ListBox::游戏名), controls::CurrentText(c, ListBox::区),
                            controls::CurrentText(c, ListBox::服), kDealsCaption));
    const analysis::Named gameName{controls::CurrentText(c, ListBox::游戏名), {}};
    const analysis::Named areaName{controls::CurrentText(c, ListBox::区), {}};
    const analysis::Named serverName{controls::CurrentText(c, ListBox::服), {}};
    const analysis::Named categoryName{controls::CurrentText(c, ListBox::类别), {}};
    const int server = c.ListBoxCurrent(ListBox::服1);
    const net::Selection selection{
        .game = controls::CurrentText(c, ListBox::游戏名1),
        .area = controls::CurrentText(c, ListBox::区1),
        .server =
            server == controls::kNoItem ? Text(net::kNoServer) : c.ListBoxItemText(ListBox::服1, server),
        .category = controls::CurrentText(c, ListBox::类别1),
    };
    const net::FetchResult fetched = context.fetch(net::LatestDealsUrl(context.site, selection));
    ws.page = fetched.body;

    WalkInto(context, &ScrapeWorkspace::section, ListBox::定单, kTitleMarkers);
    WalkInto(context, &ScrapeWorkspace::section2, ListBox::定单1, kLinkMarkers);

    // The site's count is shown as it stands, never parsed.
    ws.section3 = scrape::ExtractBetween(ws.page, PagerMarkers());
    c.SetCaption(Caption::标签1,
                 ConcatText(kCountBefore, scrape::ExtractBetween(ws.section3, CountMarkers()), kCountAfter));

    WalkInto(context, &ScrapeWorkspace::section4, ListBox::单价, kUnitPriceMarkers);
    WalkAmounts(ws, &ScrapeWorkspace::section5, c, ListView::总合);
    const Text total = AddUpAmounts(c, ListView::总合);
    c.SetCaption(Caption::标签2, ConcatText(kTotalBefore, total, kYuan));

    // The analysis gets the same deals whole, one row each, whatever became of the page.
    c.Publish(std::make_shared<const analysis::DealSnapshot>(
        MakeSnapshot(fetched, {gameName.name, selection.game}, {areaName.name, selection.area},
                     {serverName.name, selection.server}, {categoryName.name, selection.category})));

    // A page that did not arrive, or holds no deal list, is a failed query, not an empty one.
    const bool fetchFailed = fetched.outcome != net::FetchOutcome::Ok;
    const bool layoutUnknown =
        !fetchFailed && scrape::FindText(ws.page, DealSection().start) == scrape::kNotFound;
    if (fetchFailed || layoutUnknown) {
        c.SetCaption(Caption::状态, kFailed);
        const Text reason = fetchFailed ? net::DescribeFailure(fetched) : scrape::LayoutNotRecognised();
        c.StatusBarSetText(controls::kStatusPart, ConcatText(kFailed, Gbk("："), reason));
        return;
    }
    c.SetCaption(Caption::状态, kDone);
    c.StatusBarSetText(controls::kStatusPart,
                       ConcatText(controls::CurrentText(c, ListBox::游戏名), kNameSeparator,
                                  controls::CurrentText(c, ListBox::区), kNameSeparator,
                                  controls::CurrentText(c, ListBox::服), kThreeSpaces,
                                  c.CaptionText(Caption::标签1), kSummaryMiddle, total, kYuan));
}

}  // namespace tavro::testing
