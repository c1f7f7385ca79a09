#pragma once

// 统计成交: one turnover total per hot game, in list order, each cut from the game's deal list.

#include <functional>
#include <vector>

#include "analysis/deal_snapshot.h"
#include "analysis/ranking.h"
#include "net/reach.h"

namespace tavro::ranking {

using scrape::Text;

// The hot games as the lists hold them when the ranking starts, and the count it ranks up to,
// read afresh after every game: it is an edit box the user may change while the ranking runs.
struct RankingInput {
    std::vector<Text> names;
    std::vector<Text> keys;
    std::function<double()> gameCount;
};

// Told of the ranking as it goes: each status line as the design words it, each game's cut
// rows (before they are added up) and its total, and each step to the next game.
class RankingSink {
  public:
    virtual ~RankingSink() = default;
    virtual void Status(const Text& line) = 0;
    virtual void Cut(const analysis::DealRows& rows) = 0;
    virtual void Ranked(const analysis::RankedGame& game) = 0;
    virtual void Next() = 0;
};

// Ranks the games in list order until the count's game or the last key (at most
// kMaxRankedGames); a failed page counts as an empty total and the summary says the ranking is
// partial. `stale` tells a limiting site's wait that the run is no longer wanted.
analysis::RankingPtr RankHotGames(const net::Reach& reach, const RankingInput& input, RankingSink& sink,
                                  const std::function<bool()>& stale = {});

// The home page sets how many pages a ranking asks for: never more than this.
inline constexpr int kMaxRankedGames = 100;

}  // namespace tavro::ranking
