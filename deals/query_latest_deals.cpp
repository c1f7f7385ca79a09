#include "controls/report.h"
#include "deals/deal_list.h"
#include "deals/deals.h"
#include "net/site.h"
#include "scrape/gbk.h"

namespace tavro::deals {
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

// One list filled from the rows already cut, with the steps a walk takes: cleared, one item
// per piece (empty ones too), events let through after each.
void Fill(controls::Controls& c, ListBox target, const analysis::DealRows& rows,
          std::string_view analysis::DealRow::*field) {
    c.ListBoxClear(target);
    for (const analysis::DealRow& row : rows) {
        c.ListBoxAdd(target, row.*field);
        c.ProcessPendingEvents();
    }
}

}  // namespace

void QueryLatestDeals(controls::ActionContext& context) {
    auto& c = context.controls;
    auto& ws = context.workspace;
    c.SetCaption(Caption::状态, kQuerying);
    // Read once for the caption and the snapshot alike: each read waits for the window.
    const analysis::Named gameName{controls::CurrentText(c, ListBox::游戏名), {}};
    const analysis::Named areaName{controls::CurrentText(c, ListBox::区), {}};
    const analysis::Named serverName{controls::CurrentText(c, ListBox::服), {}};
    const analysis::Named categoryName{controls::CurrentText(c, ListBox::类别), {}};
    c.SetCaption(Caption::分组框3, ConcatText(gameName.name, areaName.name, serverName.name, kDealsCaption));
    const int server = c.ListBoxCurrent(ListBox::服1);
    const net::Selection selection{
        .game = controls::CurrentText(c, ListBox::游戏名1),
        .area = controls::CurrentText(c, ListBox::区1),
        .server =
            server == controls::kNoItem ? Text(net::kNoServer) : c.ListBoxItemText(ListBox::服1, server),
        .category = controls::CurrentText(c, ListBox::类别1),
    };
    net::FetchResult fetched = context.fetch(net::LatestDealsUrl(context.site, selection));
    // The page moves into the workspace: a copy would double the query's memory for a moment.
    ws.page = std::move(fetched.body);

    // The deal section is cut and split once; the lists then fill one after another, as a
    // walk per list would fill them, and the analysis gets the same rows. 定单 fills while
    // the rows are cut, so the window inserts while the rest is cut.
    c.ListBoxClear(ListBox::定单);
    analysis::DealRows rows = CutDealSection(ws, ws.page, [&c](const analysis::DealRow& row) {
        c.ListBoxAdd(ListBox::定单, row.title);
        c.ProcessPendingEvents();
    });
    Fill(c, ListBox::定单1, rows, &analysis::DealRow::link);

    // The site's count is shown as it stands, never parsed.
    ws.section3 = scrape::ExtractBetween(ws.page, PagerMarkers());
    c.SetCaption(Caption::标签1,
                 ConcatText(kCountBefore, scrape::ExtractBetween(ws.section3, CountMarkers()), kCountAfter));

    Fill(c, ListBox::单价, rows, &analysis::DealRow::unitPrice);
    c.ListViewClear(ListView::总合);
    for (const analysis::DealRow& row : rows) {
        c.ListViewInsert(ListView::总合, kAmountPosition, row.amount);
        c.ProcessPendingEvents();
    }
    // What adding up 总合 row by row gives, without reading it back.
    const Text total = analysis::WindowTotal(rows);
    c.SetCaption(Caption::标签2, ConcatText(kTotalBefore, total, kYuan));

    // The analysis gets the same deals whole, one row each, whatever became of the page.
    const auto snapshot = std::make_shared<const analysis::DealSnapshot>(
        MakeSnapshot(fetched, ws.page, std::move(rows), total, {gameName.name, selection.game},
                     {areaName.name, selection.area}, {serverName.name, selection.server},
                     {categoryName.name, selection.category}));
    c.Publish(snapshot);

    // A page that did not arrive, or holds no deal list, is a failed query, not an empty one:
    // the snapshot has said which and why. The window's status line keeps its own rule for a
    // list that starts but never ends, or an overlong count: it shows what was cut, as it
    // always has, while the snapshot (and all that reads it) counts the page unrecognised.
    if (snapshot->state == analysis::SnapshotState::FetchFailed || !snapshot->listBegins) {
        c.SetCaption(Caption::状态, kFailed);
        c.StatusBarSetText(controls::kStatusPart, ConcatText(kFailed, Gbk("："), snapshot->failure));
        return;
    }
    c.SetCaption(Caption::状态, kDone);
    c.StatusBarSetText(controls::kStatusPart,
                       ConcatText(controls::CurrentText(c, ListBox::游戏名), kNameSeparator,
                                  controls::CurrentText(c, ListBox::区), kNameSeparator,
                                  controls::CurrentText(c, ListBox::服), kThreeSpaces,
                                  c.CaptionText(Caption::标签1), kSummaryMiddle, total, kYuan));
}

}  // namespace tavro::deals
