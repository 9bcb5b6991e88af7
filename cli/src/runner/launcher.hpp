#pragma once

// A tool reached through the launcher the user named ("npx jest", "python3 -m pytest",
// "pip3"): every run of that tool in this process, probes included, goes through the same
// launcher with the same words, so it is the very program the user's command would run
// (npx's local node_modules/.bin, that interpreter's module), never the one found on PATH.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct ToolLauncher {
  std::string tool;                   // the program the tool entry runs: "jest", "pip"
  std::vector<std::string> command;   // what runs in its place: {"npx", "jest"}, {"pip3"}
};

// Set by the tool command before its tool runs; an empty launcher runs every program by name.
void set_tool_launcher(ToolLauncher launcher);

struct LaunchedCommand {
  std::string program;
  std::vector<std::string> args;
};

// `program` with `args` as they run: through the launcher when `program` is its tool.
LaunchedCommand launched_command(std::string_view program, std::span<const std::string> args);

// The program that actually starts for `program`: the launcher's, or `program` itself.
std::string launched_program(std::string_view program);

}  // namespace vesk
