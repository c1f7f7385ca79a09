/*
 * Declares one final Command class for each subcommand. Each overrides Register, which creates the
 * subcommand and binds its arguments to the class's own fields, and Run, which reads those fields
 * once the line is parsed. Fields hold what was typed until Run, so each command object must
 * outlive parsing.
 */
#pragma once

// tavro-cli's commands, a class each, each in a file of its own (games.cpp, …, watchlist.cpp).

#include <optional>

#include "cli/commands/command.h"

namespace tavro::cli {

class Games final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;
};

class Areas final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    std::string game_;
};

class Categories final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    std::string game_;
};

class Servers final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    std::string game_, area_, category_;
};

class Deals final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    MarketNames market_;
};

class Stats final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    MarketNames market_;
};

class Hot final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;
};

class Rank final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;
};

class Compare final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    std::string game_, area_, category_;
};

class History final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    MarketNames market_;
    // Parsed by ParseSpan in Run; the default covers the last seven days, and "all" means from the
    // start of the record.
    std::string since_ = "7d";
    // Width of each history point; "all" parses to zero seconds and Run rejects it.
    std::string every_ = "1h";
};

class Collect final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    MarketNames market_;
    // Register sets the real default before binding the option, so this zero is never used as a
    // limit.
    double maxTime_ = 0;
};

class Watchlist final : public Command {
  public:
    void Register(CLI::App& app) override;
    Exit Run(const Context& context) override;

  private:
    MarketNames market_;
    // Kept so Run can ask which inner subcommand was parsed.
    CLI::App* list_ = nullptr;
    CLI::App* add_ = nullptr;
    CLI::App* remove_ = nullptr;
    // Kept so Run can tell whether --every was given; only then is an interval passed to Watch, so
    // an already watched market keeps its own.
    CLI::Option* every_ = nullptr;
    // Read only when --every was given; otherwise Run passes no interval at all.
    int everyMinutes_ = 5;
};

}  // namespace tavro::cli
