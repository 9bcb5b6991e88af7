#pragma once

// Whether a command only reads or builds inside the project, the one kind of command a rule
// may teach. A table names the programs and subcommands known to do so (git's reading
// commands, test runners, builds, linters, the project's own scripts, ls, grep, find, cat...);
// every other command is held back, and what it reaches beyond the project (raised privilege,
// credentials, configuration, permissions, files outside it) only says why.

#include <optional>
#include <string_view>
#include <vector>

#include "cmd/learn/fix_safety.hpp"

namespace vesk {

// None when the command (one command of a line, as words) is on the table and writes nothing
// outside the project; else why it may not be taught.
std::optional<FixRisk> command_reach(const std::vector<std::string_view>& words);

// The same for every command of a line.
std::optional<FixRisk> line_reach(std::string_view line);

}  // namespace vesk
