/*
 * Registers the "areas" subcommand with a required GAME and prints the session's areas for it.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Areas::Register(CLI::App& app) {
    app_ = app.add_subcommand("areas", "游戏的区（名称、键值）");
    app_->add_option("GAME", game_, "游戏")->required();
}

Exit Areas::Run(const Context& context) {
    context.Print(context.session.Areas(game_));
    return Exit::Done;
}

}  // namespace tavro::cli
