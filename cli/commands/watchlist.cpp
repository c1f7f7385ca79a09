/*
 * Manages the watchlist kept in the history file through three inner subcommands, exactly one of
 * which must be named. list reads without creating the file. add resolves the market through the
 * site and may create the file. remove looks the market up among those recorded. Each prints the
 * resulting list.
 */
#include "cli/commands/commands.h"
#include "cli/memory.h"

namespace tavro::cli {
namespace {

// Given as the missing-file hint, so list and remove fail when nothing was ever recorded instead
// of leaving an empty file.
constexpr const char* kStartWatching = "（先用 tavro-cli watchlist add 加入要关注的市场）";

}  // namespace

void Watchlist::Register(CLI::App& app) {
    app_ = app.add_subcommand("watchlist", "关注列表：list、add、remove");
    list_ = app_->add_subcommand("list", "列出关注的市场");
    add_ = app_->add_subcommand("add", "把市场加入关注列表（已在其中则改刷新间隔）");
    remove_ = app_->add_subcommand("remove", "把市场移出关注列表");
    app_->require_subcommand(1);
    // add and remove bind to the same MarketNames; only one inner subcommand parses, so they never
    // overwrite each other.
    AddMarket(*add_, market_, true);
    AddMarket(*remove_, market_, true);
    every_ = add_->add_option("--every", everyMinutes_,
                              "刷新间隔（分钟）：1、5、15 或 60（新市场默认 5，已关注的不变）")
                 ->check(OneOf({"1", "5", "15", "60"}, "1、5、15 或 60（分钟）"));
}

Exit Watchlist::Run(const Context& context) {
    const MarketNames& m = market_;
    const std::filesystem::path file = HistoryFile(context.shared.db, context.shared.demo);
    if (list_->parsed()) {
        context.Print(WatchlistOf(*OpenHistory(file, false, kStartWatching)));
    } else if (add_->parsed()) {
        const auto store = OpenHistory(file, true, {});
        const std::optional<std::chrono::minutes> interval =
            every_->count() > 0 ? std::optional(std::chrono::minutes(everyMinutes_)) : std::nullopt;
        store->Watch(context.session.Resolve(m.game, m.area, m.server, m.category), interval);
        context.Print(WatchlistOf(*store));
    } else if (remove_->parsed()) {
        // Opened for writing, yet the hint still makes a missing file an error rather than a new
        // empty one.
        const auto store = OpenHistory(file, true, kStartWatching);
        if (!store->Unwatch(FindStored(*store, m.game, m.area, m.server, m.category)))
            throw Stop(Exit::Failed, "关注列表中没有这个市场");
        context.Print(WatchlistOf(*store));
    }
    return Exit::Done;
}

}  // namespace tavro::cli
