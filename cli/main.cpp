// tavro-cli: every query of the window from the terminal, as a table, CSV or JSON. The line
// is parsed here and handed to the command chosen; each command is a file of commands/.

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cli/commands/command.h"
#include "cli/line.h"
#include "cli/site.h"
#include "history/store.h"
#include "net/http_session.h"

int main(int argc, char** argv) {
    using namespace tavro::cli;
    CLI::App app{
        "tavro-cli：交易站点的游戏、成交、单价统计、热门排行与全服比价。\n"
        "名称按站点所示书写（UTF-8），或写作 key:<key> 直接给出键值。"};
    Shared shared;
    const std::vector<std::unique_ptr<Command>> commands = Commands();
    DescribeLine(app, shared, commands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return e.get_exit_code() == 0 ? 0 : static_cast<int>(Exit::Usage);
    }
    if (!TimeoutIsSound(shared.timeoutSeconds)) {
        SayError("--timeout 应为 0.001 到 3600 之间的秒数");
        return static_cast<int>(Exit::Usage);
    }
    tavro::net::InitializeHttp();
    try {
        // The demo site, when asked for, lives as long as the command, inside this process.
        const CommandSite site(shared.demo, shared.listing, shared.home, shared.timeoutSeconds);
        Session session(site.hosts(), site.limits());
        const bool terminal = isatty(STDERR_FILENO) != 0;
        if (terminal) session.OnProgress(ShowProgress);
        const Context context{session, FormatOf(shared.format, isatty(STDOUT_FILENO) != 0), shared, terminal};
        for (const auto& command : commands) {
            if (command->chosen()) return static_cast<int>(command->Run(context));
        }
        return static_cast<int>(Exit::Done);
    } catch (const tavro::history::StoreError& e) {
        SayError(e.what());
        return static_cast<int>(Exit::Failed);
    } catch (const Stop& stop) {
        SayError(stop.what());
        return static_cast<int>(stop.status);
    } catch (const std::exception& e) {
        SayError(e.what());
        return static_cast<int>(Exit::Failed);
    }
}
