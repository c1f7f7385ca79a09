#include "cli/commands/commands.h"

namespace tavro::cli {

void Stats::Register(CLI::App& app) {
    app_ = app.add_subcommand("stats", "最新成交的单价统计，每种计价方式一行");
    AddMarket(*app_, market_, true);
}

Exit Stats::Run(const Context& context) {
    // One document in JSON; one row a price form otherwise.
    Listing perForm;
    const nlohmann::ordered_json document =
        context.session.StatsJson(market_.game, market_.area, market_.server, market_.category, perForm);
    if (context.format == Format::Json) {
        PrintJson(document);
    } else {
        context.Print(perForm);
    }
    return Exit::Done;
}

}  // namespace tavro::cli
