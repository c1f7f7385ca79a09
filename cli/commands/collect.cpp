#include <cmath>

#include "analysis/csv.h"
#include "cli/commands/commands.h"
#include "cli/memory.h"

namespace tavro::cli {
namespace {

// A collection run as long as the shipped timer's period at most, unless told otherwise.
constexpr double kDefaultMaxTime = 15 * 60;
constexpr double kLongestCollect = 24 * 60 * 60;

}  // namespace

void Collect::Register(CLI::App& app) {
    app_ = app.add_subcommand("collect", "把关注列表（或给出的市场）各查询一次，记入行情历史");
    AddMarket(*app_, market_, false);
    maxTime_ = kDefaultMaxTime;
    app_->add_option("--max-time", maxTime_, "整个收集最多用的秒数（默认 900）；到时未刷新的市场不记录");
}

Exit Collect::Run(const Context& context) {
    const MarketNames& m = market_;
    if (!m.game.empty() && m.category.empty())
        throw Stop(Exit::Usage, "collect 要么不带市场（收集关注列表），要么给出 GAME AREA SERVER CATEGORY");
    if (!std::isfinite(maxTime_) || maxTime_ <= 0 || maxTime_ > kLongestCollect)
        throw Stop(Exit::Usage, "--max-time 应为 0 到 86400 之间的秒数");
    const auto store = OpenHistory(HistoryFile(context.shared.db, context.shared.demo), true, {});
    std::vector<analysis::Market> markets;
    if (!m.game.empty()) {
        // A market recorded before, or given by its keys, is known without the site: with the
        // site down, its refresh is still recorded, as a gap.
        std::optional<analysis::Market> known = LookUpStored(*store, m.game, m.area, m.server, m.category);
        if (!known) known = MarketByKeys(m.game, m.area, m.server, m.category);
        markets.push_back(known ? *known : context.session.Resolve(m.game, m.area, m.server, m.category));
    } else {
        for (const auto& entry : store->Watchlist())
            markets.push_back(entry.market);
    }
    if (markets.empty()) throw Stop(Exit::Usage, "关注列表是空的：先用 watchlist add 加入市场");
    CollectRun run;
    context.Print(CollectMarkets(context.session, *store, markets,
                                 std::chrono::milliseconds(static_cast<long long>(maxTime_ * 1000)), run));
    if (run.notReached > 0)
        SayError("超过总时限（" + analysis::PlainNumber(maxTime_) + " 秒）：" +
                 std::to_string(run.notReached) + " 个市场未刷新，也未记录");
    if (run.rateLimited) SayError("站点要求放慢，已暂停后停止：其余市场作为缺口记入历史");
    if (run.complete) return Exit::Done;
    SayError("有市场未能刷新，失败的已作为缺口记入历史");
    return Exit::Failed;
}

}  // namespace tavro::cli
