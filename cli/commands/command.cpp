/*
 * Holds helpers every command shares: clearing the progress line, adding the four market
 * positionals, and a word-list validator with a Chinese message. It also builds the list of all
 * commands. Commands() creates each command once; main registers them in that order and later runs
 * the one whose subcommand was parsed.
 */
#include "cli/commands/command.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace tavro::cli {

void Context::EndProgress() const {
    // Carriage return goes back to the line's start and ESC[K erases to its end, so the progress
    // line vanishes; off a terminal nothing was drawn, so nothing is written.
    if (terminal) std::fprintf(stderr, "\r\033[K");
}

void AddMarket(CLI::App& command, MarketNames& names, bool required) {
    for (auto [name, target, what] : {std::tuple{"GAME", &names.game, "游戏"},
                                      {"AREA", &names.area, "区"},
                                      {"SERVER", &names.server, "服务器，- 表示不限"},
                                      {"CATEGORY", &names.category, "物品类别"}}) {
        auto* option = command.add_option(name, *target, what);
        // Left optional, the four positionals fill in order, so a command can take all of them or
        // none and must check for a partial set itself.
        if (required) option->required();
    }
}

CLI::Validator OneOf(std::vector<std::string> words, const std::string& said) {
    return CLI::Validator(
        [words, said](std::string& value) {
            // An empty string tells CLI11 the value passed; any other string is the failure
            // message. The match is exact, so "JSON" fails where "json" passes.
            return std::find(words.begin(), words.end(), value) == words.end() ? "应为 " + said
                                                                               : std::string();
        },
        "");
}

}  // namespace tavro::cli

#include "cli/commands/commands.h"

namespace tavro::cli {

std::vector<std::unique_ptr<Command>> Commands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<Games>());
    commands.push_back(std::make_unique<Areas>());
    commands.push_back(std::make_unique<Categories>());
    commands.push_back(std::make_unique<Servers>());
    commands.push_back(std::make_unique<Deals>());
    commands.push_back(std::make_unique<Stats>());
    commands.push_back(std::make_unique<Hot>());
    commands.push_back(std::make_unique<Rank>());
    commands.push_back(std::make_unique<Compare>());
    commands.push_back(std::make_unique<History>());
    commands.push_back(std::make_unique<Collect>());
    commands.push_back(std::make_unique<Watchlist>());
    return commands;
}

}  // namespace tavro::cli
