#include "analysis/ranking.h"
#include "deals/deal_list.h"
#include "net/rate_gate.h"
#include "net/site.h"
#include "ranking/ranking.h"
#include "scrape/extract.h"
#include "scrape/gbk.h"

namespace tavro::ranking {
namespace {

using scrape::ConcatText;
using scrape::Gbk;
using scrape::NumberToText;

const Text kTotalLabel = Gbk("   统计交易额为：  ");

// The item a list's selection stands on, as the design moves it: an index past the end stands
// on the last item, and an empty list has none (-1), whose text is empty.
int Clamp(int index, size_t items) {
    return std::min(index, static_cast<int>(items) - 1);
}
Text ItemAt(const std::vector<Text>& items, int index) {
    return index >= 0 ? items[static_cast<size_t>(index)] : Text();
}

}  // namespace

analysis::RankingPtr RankHotGames(const net::Reach& reach, const RankingInput& input, RankingSink& sink,
                                  const std::function<bool()>& stale) {
    auto& ws = reach.workspace;
    int keyIndex = Clamp(0, input.keys.size());
    int nameIndex = Clamp(0, input.names.size());
    int ranked = 0;
    int arrived = 0;
    Text lastFailure;
    Text status;
    auto ranking = std::make_shared<analysis::Ranking>();
    net::RateGate gate(stale);
    bool capped = false;
    auto say = [&](Text line) {
        status = std::move(line);
        sink.Status(status);
    };
    for (;;) {
        const Text key = ItemAt(input.keys, keyIndex);
        const Text name = ItemAt(input.names, nameIndex);
        say(ConcatText(Gbk("正在统计第 "), NumberToText(ranked + 1), " / ", NumberToText(input.gameCount()),
                       Gbk(" 个游戏："), name));

        net::FetchResult fetched = gate.Fetch(reach.fetch, net::GameDealsUrl(reach.site, key));
        const bool arrivedWhole = fetched.outcome == net::FetchOutcome::Ok;
        // A failed fetch gives the empty page: an error page's deals are not the game's.
        ws.page = arrivedWhole ? std::move(fetched.body) : Text();
        const scrape::Located list = scrape::Locate(ws.page, deals::DealSection());
        const analysis::DealRows rows = deals::CutDealSection(ws, list.value);
        sink.Cut(rows);
        const Text total = analysis::WindowTotal(rows);
        ++ranked;
        // Counted only as the deal query counts a page: one that holds a whole list. A page cut
        // off, empty or unreadable keeps the total the window shows, but is no turnover.
        const bool ok = arrivedWhole && list.block == scrape::Block::Whole;
        if (ok) {
            ++arrived;
        } else {
            lastFailure = arrivedWhole ? scrape::LayoutNotRecognised() : net::DescribeFailure(fetched);
        }
        ranking->games.push_back({name, key, total, ok, ok ? Text() : lastFailure});
        sink.Ranked(ranking->games.back());
        say(ConcatText(name, kTotalLabel, total));

        const double games = input.gameCount();
        // Ends at the game the count names, and in any case after the last key: a count
        // larger than the keys (or unreadable) must not keep the ranking going for ever.
        const bool countReached = scrape::RealEqual(keyIndex, games - 1);
        const bool keysExhausted = keyIndex + 1 >= static_cast<int>(input.keys.size());
        if (countReached || keysExhausted) break;
        if (ranked == kMaxRankedGames) {
            capped = true;
            break;
        }
        keyIndex = Clamp(keyIndex + 1, input.keys.size());
        nameIndex = Clamp(nameIndex + 1, input.names.size());
        sink.Next();
    }
    if (arrived < ranked) {
        // A partial table is never shown as complete.
        say(ConcatText(Gbk("统计未完成：已统计 "), NumberToText(arrived), " / ", NumberToText(ranked),
                       Gbk(" 个游戏，其余页面获取失败（"), lastFailure, Gbk("）")));
    }
    if (capped) {
        say(ConcatText(status, Gbk("（只统计了前 "), NumberToText(kMaxRankedGames), Gbk(" 个游戏）")));
    }
    // The analysis pictures the table as it stands at the end, partial or whole.
    ranking->fetchedAt = std::chrono::system_clock::now();
    ranking->summary = status;
    return ranking;
}

}  // namespace tavro::ranking
