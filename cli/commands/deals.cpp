/*
 * Prints the latest deals of one market, named by four required positionals, in the format the
 * line chose.
 */
#include "cli/commands/commands.h"

namespace tavro::cli {

void Deals::Register(CLI::App& app) {
    app_ = app.add_subcommand("deals", "最新成交：标题、单价、金额、链接");
    AddMarket(*app_, market_, true);
}

Exit Deals::Run(const Context& context) {
    context.Print(context.session.Deals(market_.game, market_.area, market_.server, market_.category));
    return Exit::Done;
}

}  // namespace tavro::cli
