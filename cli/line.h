#pragma once

// tavro-cli's line in the user's language: the program's words, the options every command
// shares, each command's own, the footer; and what the shared options mean once parsed.

#include <memory>
#include <string>
#include <vector>

#include "cli/commands/command.h"

namespace tavro::cli {

void DescribeLine(CLI::App& app, Shared& shared, const std::vector<std::unique_ptr<Command>>& commands);

// A time-out that is not a number (nan) or infinite would switch every limit off.
bool TimeoutIsSound(double seconds);

// The format asked for, else a table on a terminal and CSV elsewhere.
Format FormatOf(const std::string& name, bool terminal);

// "正在比价 3 / 9：<服务器>" as a bar and the line: on a terminal only, always on one line.
void ShowProgress(const std::string& raw);

}  // namespace tavro::cli
