#include "cli/commands/commands.h"

namespace tavro::cli {

void Rank::Register(CLI::App& app) {
    app_ = app.add_subcommand("rank", "热门游戏的交易额排行");
}

Exit Rank::Run(const Context& context) {
    bool complete = true;
    std::string summary;
    const Listing listing = context.session.Rank(complete, summary);
    context.EndProgress();
    // What it got comes first, whole or not; a partial ranking then says so and fails.
    PrintCapped(listing, context.format, context.shared.bom, "游戏");
    if (complete) return Exit::Done;
    SayError(summary);
    return Exit::Failed;
}

}  // namespace tavro::cli
