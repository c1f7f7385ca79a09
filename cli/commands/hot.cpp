/*
 * Prints the site's hot games, names and keys; the subcommand takes no arguments.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Hot::Register(CLI::App& app) {
    app_ = app.add_subcommand("hot", "热门游戏（名称、键值）");
}

Exit Hot::Run(const Context& context) {
    context.Print(context.session.Hot());
    return Exit::Done;
}

}  // namespace tavro::cli
