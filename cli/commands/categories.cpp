/*
 * Lists a game's item categories: registers the categories subcommand with one required GAME and
 * prints what the session returns for that game.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Categories::Register(CLI::App& app) {
    app_ = app.add_subcommand("categories", "游戏的物品类别（名称、键值）");
    app_->add_option("GAME", game_, "游戏")->required();
}

Exit Categories::Run(const Context& context) {
    context.Print(context.session.Categories(game_));
    return Exit::Done;
}

}  // namespace tavro::cli
