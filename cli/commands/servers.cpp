/*
 * Lists an area's servers for a game; CATEGORY is optional, and when it is omitted an empty string
 * is passed on.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Servers::Register(CLI::App& app) {
    app_ = app.add_subcommand("servers", "区的服务器（名称、键值）");
    app_->add_option("GAME", game_, "游戏")->required();
    app_->add_option("AREA", area_, "区")->required();
    app_->add_option("CATEGORY", category_, "物品类别");
}

Exit Servers::Run(const Context& context) {
    context.Print(context.session.Servers(game_, area_, category_));
    return Exit::Done;
}

}  // namespace tavro::cli
