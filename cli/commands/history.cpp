/*
 * Prints a recorded market's price history from the local store, merged into buckets over a chosen
 * span; Run calls nothing on the session.
 */
#include "cli/commands/commands.h"
#include "cli/memory.h"

namespace tavro::cli {

void History::Register(CLI::App& app) {
    app_ = app.add_subcommand("history", "已记录市场的行情历史：中位、四分位、最低最高、新成交、成交额");
    AddMarket(*app_, market_, true);
    app_->add_option("--since", since_, "从多久以前起：30m、24h、7d 或 all（默认 7d）");
    app_->add_option("--every", every_, "每个点合并多长时间：如 5m、1h、1d（默认 1h）");
}

Exit History::Run(const Context& context) {
    const std::chrono::seconds span = ParseSpan(since_, "--since ");
    const std::chrono::seconds bucket = ParseSpan(every_, "--every ");
    // Opened for reading; a missing file fails with the hint rather than being created.
    const auto store = OpenHistory(HistoryFile(context.shared.db, context.shared.demo), false,
                                   "（在行情分析的“历史”页打开记录，或用 tavro-cli collect 收集）");
    // Checked only after both spans parse and the file opens, so those errors come first; a zero
    // bucket width could not split time into points.
    if (bucket.count() == 0) throw Stop(Exit::Usage, "--every 不能是 all");
    context.Print(HistoryOf(*store,
                            FindStored(*store, market_.game, market_.area, market_.server, market_.category),
                            span, bucket));
    return Exit::Done;
}

}  // namespace tavro::cli
