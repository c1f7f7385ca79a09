/*
 * Prints the site's game list, names and keys; the subcommand takes no arguments.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Games::Register(CLI::App& app) {
    app_ = app.add_subcommand("games", "游戏列表（名称、键值）");
}

Exit Games::Run(const Context& context) {
    context.Print(context.session.Games());
    return Exit::Done;
}

}  // namespace tavro::cli
