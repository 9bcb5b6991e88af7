#pragma once

// The decisions the tool-command arms share, apart from the entries they call: when the
// arm's usage answers, which flags are the system's own, what the tool word is.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cmd/dispatch/handlers.hpp"
#include "cmd/dispatch/tool_flags.hpp"

namespace vesk {

enum class JsonFlag { Removed, KeptForTool };

struct ArmUsage {};

struct ArmTool {
  std::string word;
  std::vector<std::string> args;  // after the tool word, the system's flags removed
  ToolFlags flags;
};

// Usage when nothing is left after "--show-stats" (and, for arms that own it, "--json" before
// the tool word) is removed, or when "-h"/"--help" is the first word left; after the tool word
// it is the tool's. A "--" right before the tool word ends vesk's own words.
// A launcher form of `command`'s ("npx jest") stands for its tool, run through the launcher.
std::variant<ArmUsage, ArmTool> read_arm_args(std::string_view command, SubcommandArgs args,
                                              JsonFlag json, bool analytics_enabled);

// The arguments without the switches that stand before the tool word: those main reads
// ("--debug", "--disable-analytics") and "--run"; after the tool word every word is the tool's.
std::vector<std::string> without_leading_global_switches(std::span<const std::string> args);

// The commands that run a tool and so take "--run" before the tool word.
bool is_tool_command(std::string_view command);

// "--run" stands before the tool word: run the tool, never read standard input as a report.
bool has_leading_run_switch(std::span<const std::string> args);

// A tool command's arguments as its run is recorded: without a "--run" before the tool word
// and with a launcher form written as its tool ("--run npx jest --ci" as "jest --ci"), so a
// command reads as the tool it ran and counts with it. Other commands' are kept as given.
std::vector<std::string> recorded_arguments(std::string_view command,
                                            std::span<const std::string> args);

// The one line an arm writes for a tool word it does not know (a flag is named as a flag).
std::string unknown_tool_lines(std::string_view arm, std::string_view noun, std::string_view word,
                               std::span<const std::string_view> known);

}  // namespace vesk
