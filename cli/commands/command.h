#pragma once

// One command of tavro-cli, in a file of its own: it adds its subcommand, arguments and
// options to the line, and runs on what the line gave it. main() parses and dispatches.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/print.h"
#include "cli/session.h"

namespace tavro::cli {

// The options every command shares, as the line gave them.
struct Shared {
    std::string listing, home, format, db;
    bool demo = false;
    bool bom = false;
    double timeoutSeconds = 18;
};

// What a command runs with once the line is parsed and the site is there.
struct Context {
    Session& session;
    Format format;
    const Shared& shared;
    bool terminal = false;  // standard error is a terminal: a progress line stands on it
    void Print(const Listing& listing) const { cli::Print(listing, format, shared.bom); }
    // Clears the progress line before the result is printed.
    void EndProgress() const;
};

class Command {
  public:
    virtual ~Command() = default;
    virtual void Register(CLI::App& app) = 0;
    bool chosen() const { return app_ != nullptr && app_->parsed(); }
    virtual Exit Run(const Context& context) = 0;

  protected:
    CLI::App* app_ = nullptr;
};

// The four names (or keys) of a market, as typed.
struct MarketNames {
    std::string game, area, server, category;
};
// GAME AREA SERVER CATEGORY on a command's line, required or all optional.
void AddMarket(CLI::App& command, MarketNames& names, bool required);

// One of a few words, said in Chinese when it is not: CLI11's own message is English and
// repeats what was typed, control bytes and all.
CLI::Validator OneOf(std::vector<std::string> words, const std::string& said);

// Every command, in the order --help lists them.
std::vector<std::unique_ptr<Command>> Commands();

}  // namespace tavro::cli
