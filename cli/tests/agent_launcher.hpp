#pragma once

// A stand-in for an agent's process: a shell started under the agent's program name (a link
// to /bin/sh, so no script is written that a concurrent fork could hold open) that runs vesk
// with fixed arguments. The hook finds "its agent" among its parents, with whatever flags the
// test gives as the agent's command line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run_vesk.hpp"

namespace vesk::testing {

inline std::string launcher_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct AgentLaunch {
  std::string program;            // RunOptions::program
  std::vector<std::string> args;  // the arguments for run_vesk
};

// The agent `name` (a link made in `folder`) running vesk with `vesk_args`, its own command
// line holding `agent_flags`.
inline AgentLaunch agent_launch(const std::filesystem::path& folder, std::string_view name,
                                const std::vector<std::string>& vesk_args,
                                const std::vector<std::string>& agent_flags = {}) {
  std::filesystem::create_directories(folder);
  std::filesystem::path program = folder / name;
  std::error_code ec;
  if (!std::filesystem::is_symlink(program, ec)) std::filesystem::create_symlink("/bin/sh", program, ec);
  // A second command, so that the shell does not replace itself with vesk.
  std::string line = launcher_quoted(VESK_BINARY);
  for (const std::string& arg : vesk_args) line += " " + launcher_quoted(arg);
  AgentLaunch launch{program.string(), {"-c", line + "; exit 0", std::string(name)}};
  launch.args.insert(launch.args.end(), agent_flags.begin(), agent_flags.end());
  return launch;
}

}  // namespace vesk::testing
