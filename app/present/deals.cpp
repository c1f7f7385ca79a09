#include "deals/deals.h"

#include <array>

#include "app/present/present.h"
#include "deals/deal_list.h"
#include "scrape/gbk.h"

namespace tavro::app::present {
namespace {

using controls::Caption;
using controls::ListBox;
using controls::ListView;
using scrape::ConcatText;
using scrape::Gbk;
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

// 定单 fills while the rows are cut, so the window inserts while the rest is cut: the titles
// go over in runs of a few hundred (a run is cut in well under a millisecond, so the list grows
// as visibly as title by title), each title still letting events through after it.
class TitlesAsCut final : public deals::RowSink {
  public:
    static constexpr size_t kRun = 512;

    explicit TitlesAsCut(controls::Controls& controls) : c_(controls) { titles_.reserve(kRun); }
    void Arrived() override { c_.ListBoxClear(ListBox::定单); }
    void Cut(const analysis::DealRow& row) override {
        // The row views the page, which stays where it is until the cut ends.
        titles_.push_back(row.title);
        if (titles_.size() == kRun) Flush();
    }
    // The titles of the last, shorter run.
    void Flush() {
        c_.ListBoxAddEach(ListBox::定单, titles_, {});  // they view the page: copied
        titles_.clear();
    }

  private:
    controls::Controls& c_;
    std::vector<std::string_view> titles_;
};

// One field of every row, in row order, viewed where the rows keep it.
std::span<const std::string_view> Field(const analysis::DealRows& rows,
                                        std::string_view analysis::DealRow::*field,
                                        std::vector<std::string_view>& texts) {
    texts.clear();
    texts.reserve(rows.size());
    for (const analysis::DealRow& row : rows)
        texts.push_back(row.*field);
    return texts;
}

// One list filled from the rows already cut, with the steps a walk takes: cleared, one item
// per piece (empty ones too), events let through after each.
// The list may keep views of the rows' values with `keeper`, which keeps them alive.
void Fill(controls::Controls& c, ListBox target, const analysis::DealRows& rows,
          std::string_view analysis::DealRow::*field, std::vector<std::string_view>& texts,
          const std::shared_ptr<const void>& keeper) {
    c.ListBoxClear(target);
    c.ListBoxAddEach(target, Field(rows, field, texts), keeper);
}

net::Reach ReachOf(controls::ActionContext& context) {
    return {context.site, context.fetch, context.workspace};
}

}  // namespace

void QueryLatestDeals(controls::ActionContext& context) {
    auto& c = context.controls;
    auto& ws = context.workspace;
    c.SetCaption(Caption::状态, kQuerying);
    // The selection's names and keys read together, once, for the caption and the snapshot
    // alike: a window answers them in one trip.
    static constexpr std::array kSelection = {ListBox::游戏名,  ListBox::区,  ListBox::服,  ListBox::类别,
                                              ListBox::游戏名1, ListBox::区1, ListBox::服1, ListBox::类别1};
    const std::vector<controls::Controls::Current> selected = c.CurrentItems(kSelection);
    const Text& game = selected[0].text;
    const Text& area = selected[1].text;
    const Text& server = selected[2].text;
    const Text& category = selected[3].text;
    c.SetCaption(Caption::分组框3, ConcatText(game, area, server, kDealsCaption));
    const controls::Controls::Current& serverKey = selected[6];
    const analysis::Market market{
        {game, selected[4].text},
        {area, selected[5].text},
        {server, serverKey.index == controls::kNoItem ? Text(net::kNoServer) : serverKey.text},
        {category, selected[7].text},
    };
    TitlesAsCut titles(c);
    const analysis::SnapshotPtr snapshot = deals::QueryLatestDeals(ReachOf(context), market, titles);
    titles.Flush();
    const analysis::DealRows& rows = snapshot->rows;
    std::vector<std::string_view> texts;
    Fill(c, ListBox::定单1, rows, &analysis::DealRow::link, texts, snapshot);

    // The site's count is shown as it stands, never parsed, whatever its length; the query has
    // left the pager in section3.
    c.SetCaption(
        Caption::标签1,
        ConcatText(kCountBefore, scrape::ExtractBetween(ws.section3, deals::CountMarkers()), kCountAfter));

    Fill(c, ListBox::单价, rows, &analysis::DealRow::unitPrice, texts, snapshot);
    c.ListViewClear(ListView::总合);
    c.ListViewInsertEach(ListView::总合, deals::kAmountPosition,
                         Field(rows, &analysis::DealRow::amount, texts));
    c.SetCaption(Caption::标签2, ConcatText(kTotalBefore, snapshot->total, kYuan));
    // The analysis gets the same deals whole, one row each, whatever became of the page.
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
    // The names as they stand now: the user may have chosen others meanwhile.
    static constexpr std::array kNames = {ListBox::游戏名, ListBox::区, ListBox::服};
    const std::vector<controls::Controls::Current> now = c.CurrentItems(kNames);
    c.StatusBarSetText(
        controls::kStatusPart,
        ConcatText(now[0].text, kNameSeparator, now[1].text, kNameSeparator, now[2].text, kThreeSpaces,
                   c.CaptionText(Caption::标签1), kSummaryMiddle, snapshot->total, kYuan));
}

void CompareServers(controls::ActionContext& context) {
    auto& c = context.controls;
    deals::ServersOfArea area{
        {controls::CurrentText(c, ListBox::游戏名), controls::CurrentText(c, ListBox::游戏名1)},
        {controls::CurrentText(c, ListBox::区), controls::CurrentText(c, ListBox::区1)},
        {controls::CurrentText(c, ListBox::类别), controls::CurrentText(c, ListBox::类别1)},
        {},
    };
    // The servers as they stand when the run starts; a later selection changes nothing here.
    const int servers = std::min(c.ListBoxCount(ListBox::服), c.ListBoxCount(ListBox::服1));
    for (int i = 0; i < servers; ++i)
        area.servers.push_back({c.ListBoxItemText(ListBox::服, i), c.ListBoxItemText(ListBox::服1, i)});
    deals::CompareServers({context.site, context.fetch, context.fetchConcurrently, context.stale}, area,
                          [&c](const analysis::ComparisonPtr& comparison) {
                              c.Publish(comparison);
                              c.Flush();  // each server's row shows as soon as its page is cut
                          });
}

namespace {

// The run's market again, timed in the watch's own time, the one its interval runs in.
analysis::SnapshotPtr RefreshMarket(controls::ActionContext& context) {
    const controls::Market& market = *context.market;
    analysis::DealSnapshot snapshot = *deals::QueryLatestDeals(ReachOf(context), market);
    snapshot.fetchedAt = market.asOf;
    return std::make_shared<const analysis::DealSnapshot>(std::move(snapshot));
}

}  // namespace

void RefreshWatch(controls::ActionContext& context) {
    if (!context.market) return;  // started without a market: nothing to watch
    context.controls.Publish(controls::WatchRefresh{RefreshMarket(context)});
}

void RefreshListed(controls::ActionContext& context) {
    if (!context.market) return;
    context.controls.Publish(controls::ListedRefresh{RefreshMarket(context)});
}

}  // namespace tavro::app::present
