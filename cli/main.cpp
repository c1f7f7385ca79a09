// tavro-cli: every query of the window from the terminal, as a table, CSV or JSON.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/session.h"
#include "demo/demo_site.h"
#include "net/http_session.h"

namespace {

using tavro::cli::Exit;
using tavro::cli::Format;
using tavro::cli::Listing;
using tavro::cli::Stop;

constexpr int kBarWidth = 24;

// "正在比价 3 / 9：<服务器>" as a bar and the line: on a terminal only, always on one line.
void ShowProgress(const std::string& line) {
    std::string bar;
    const size_t slash = line.find(" / ");
    size_t begin = slash;
    while (begin != std::string::npos && begin > 0 &&
           std::isdigit(static_cast<unsigned char>(line[begin - 1])))
        --begin;
    const size_t end = slash == std::string::npos ? slash : line.find_first_not_of("0123456789", slash + 3);
    if (slash != std::string::npos && begin < slash && end != slash + 3) {
        const double done = std::stod(line.substr(begin, slash - begin));
        const double total = std::max(1.0, std::stod(line.substr(slash + 3, end - slash - 3)));
        const int filled = static_cast<int>(kBarWidth * std::min(1.0, done / total));
        bar = "[" + std::string(static_cast<size_t>(filled), '#') +
              std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] ";
    }
    std::fprintf(stderr, "\r\033[K%s%s", bar.c_str(), line.c_str());
    std::fflush(stderr);
}

void Print(const Listing& listing, Format format) {
    switch (format) {
        case Format::Table:
            std::cout << tavro::cli::AsTable(listing);
            break;
        case Format::Csv:
            std::cout << tavro::cli::AsCsv(listing);
            break;
        case Format::Json:
            std::cout << tavro::cli::AsJson(listing).dump(2) << "\n";
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "tavro-cli: the trading site's games, deals, price statistics, ranking and server comparison.\n"
        "Names are as the site shows them (UTF-8), or key:<key> for a raw key."};
    app.require_subcommand(1);
    app.fallthrough();
    std::string listingHost, homeHost, formatName;
    bool demo = false;
    double timeoutSeconds = 18;
    app.add_option("--listing", listingHost, "the listing host, HOST[:PORT] (deal lists)");
    app.add_option("--home", homeHost, "the home host, HOST[:PORT] (hot games)");
    app.add_flag("--demo", demo, "start the built-in demo site and use it for both hosts");
    app.add_option("--format", formatName, "table (default on a terminal), csv (default otherwise) or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    app.add_option("--timeout", timeoutSeconds, "seconds to wait for each phase of a request (default 18)")
        ->check(CLI::Range(0.001, 3600.0));

    std::string game, area, server, category;
    auto* games = app.add_subcommand("games", "the game list (name, key)");
    auto* areas = app.add_subcommand("areas", "a game's areas (name, key)");
    areas->add_option("GAME", game, "the game")->required();
    auto* categories = app.add_subcommand("categories", "a game's item categories (name, key)");
    categories->add_option("GAME", game, "the game")->required();
    auto* servers = app.add_subcommand("servers", "an area's servers (name, key)");
    servers->add_option("GAME", game, "the game")->required();
    servers->add_option("AREA", area, "the area")->required();
    servers->add_option("CATEGORY", category, "the item category");
    auto* dealsCommand = app.add_subcommand("deals", "the latest deals: title, unit price, amount, link");
    auto* stats =
        app.add_subcommand("stats", "price statistics of the latest deals, one block per price form");
    for (auto* command : {dealsCommand, stats}) {
        command->add_option("GAME", game, "the game")->required();
        command->add_option("AREA", area, "the area")->required();
        command->add_option("SERVER", server, "the server, or - for none")->required();
        command->add_option("CATEGORY", category, "the item category")->required();
    }
    auto* hot = app.add_subcommand("hot", "the hot games (name, key)");
    auto* rank = app.add_subcommand("rank", "the turnover ranking of the hot games");
    auto* compare = app.add_subcommand("compare", "one market compared across every server of an area");
    compare->add_option("GAME", game, "the game")->required();
    compare->add_option("AREA", area, "the area")->required();
    compare->add_option("CATEGORY", category, "the item category")->required();
    app.footer(
        "Exit status: 0 done; 1 a page could not be fetched or was not recognised (a partial rank or\n"
        "compare prints what it got); 2 a usage error or a name that matches nothing.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return e.get_exit_code() == 0 ? 0 : static_cast<int>(Exit::Usage);
    }

    tavro::net::InitializeHttp();
    const Format format = formatName == "json"    ? Format::Json
                          : formatName == "csv"   ? Format::Csv
                          : formatName == "table" ? Format::Table
                          : isatty(STDOUT_FILENO) ? Format::Table
                                                  : Format::Csv;
    // The demo site lives as long as the command, inside this process.
    std::unique_ptr<tavro::demo::DemoSite> site;
    std::unique_ptr<tavro::demo::LoopbackServer> listingServer, homeServer;
    try {
        tavro::net::SiteHosts hosts = tavro::net::kTavroSite;
        if (demo) {
            auto handler = [&site](const tavro::demo::HttpRequestSeen& r, tavro::demo::Connection& c) {
                site->Handler()(r, c);
            };
            listingServer = std::make_unique<tavro::demo::LoopbackServer>(handler);
            site = std::make_unique<tavro::demo::DemoSite>(listingServer->host());
            homeServer = std::make_unique<tavro::demo::LoopbackServer>(handler);
            hosts = {listingServer->host(), homeServer->host()};
        }
        if (!listingHost.empty()) hosts.listing = tavro::cli::CheckHost(listingHost);
        if (!homeHost.empty()) hosts.home = tavro::cli::CheckHost(homeHost);
        const tavro::net::FetchLimits limits = tavro::net::FetchLimits::Scaled(
            std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000)), hosts);

        tavro::cli::Session session(hosts, limits);
        const bool terminal = isatty(STDERR_FILENO) != 0;
        if (terminal) session.OnProgress(ShowProgress);
        auto endProgress = [terminal] {
            if (terminal) std::fprintf(stderr, "\r\033[K");
        };

        if (*games) Print(session.Games(), format);
        if (*areas) Print(session.Areas(game), format);
        if (*categories) Print(session.Categories(game), format);
        if (*servers) Print(session.Servers(game, area, category), format);
        if (*dealsCommand) Print(session.Deals(game, area, server, category), format);
        if (*stats) {
            Listing perForm;
            const nlohmann::ordered_json document = session.StatsJson(game, area, server, category, perForm);
            if (format == Format::Json) {
                std::cout << document.dump(2) << "\n";
            } else {
                Print(perForm, format);
            }
        }
        if (*hot) Print(session.Hot(), format);
        if (*rank || *compare) {
            bool complete = true;
            std::string summary;
            const Listing listing = *rank ? session.Rank(complete, summary)
                                          : session.Compare(game, area, category, complete, summary);
            endProgress();
            Print(listing, format);
            if (!complete) {
                std::cerr << "tavro-cli: " << summary << "\n";
                return static_cast<int>(Exit::Failed);
            }
        }
        return static_cast<int>(Exit::Done);
    } catch (const Stop& stop) {
        std::cerr << "tavro-cli: " << stop.what() << "\n";
        return static_cast<int>(stop.status);
    } catch (const std::exception& e) {
        std::cerr << "tavro-cli: " << e.what() << "\n";
        return static_cast<int>(Exit::Failed);
    }
}
