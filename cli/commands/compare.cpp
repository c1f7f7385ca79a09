/*
 * Compares one market's prices across an area's servers. It prints whatever rows the session
 * gathered, capped, and then fails with the session's summary if the comparison was incomplete.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Compare::Register(CLI::App& app) {
    app_ = app.add_subcommand("compare", "同一市场在区内各服务器之间比价");
    app_->add_option("GAME", game_, "游戏")->required();
    app_->add_option("AREA", area_, "区")->required();
    app_->add_option("CATEGORY", category_, "物品类别")->required();
}

Exit Compare::Run(const Context& context) {
    bool complete = true;
    std::string summary;
    const Listing listing = context.session.Compare(game_, area_, category_, complete, summary);
    // Cleared before printing, so the table does not start partway along the progress line.
    context.EndProgress();
    PrintCapped(listing, context.format, context.shared.bom, "服务器");
    if (complete) return Exit::Done;
    SayError(summary);
    return Exit::Failed;
}

}  // namespace tavro::cli
