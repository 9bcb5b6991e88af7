/*
 * Keeps one process-wide tool launcher behind a mutex; set_tool_launcher replaces it, and
 * launched_command rewrites a call to its tool as its command plus the caller's arguments, passing
 * other programs through unchanged.
 */
#include "runner/launcher.hpp"

#include <mutex>

namespace vesk {
namespace {

struct LauncherState {
  std::mutex mutex;
  ToolLauncher launcher;
};

LauncherState& state() {
  static LauncherState held;
  return held;
}

}  // namespace

void set_tool_launcher(ToolLauncher launcher) {
  std::lock_guard lock(state().mutex);
  state().launcher = std::move(launcher);
}

LaunchedCommand launched_command(std::string_view program, std::span<const std::string> args) {
  std::lock_guard lock(state().mutex);
  const ToolLauncher& launcher = state().launcher;
  if (launcher.command.empty() || program != launcher.tool) {
    return {std::string(program), {args.begin(), args.end()}};
  }
  // With tool "jest" and command {"npx", "jest"}, jest with {"--ci"} becomes program "npx" with
  // args {"jest", "--ci"}.
  LaunchedCommand launched{launcher.command.front(),
                           {launcher.command.begin() + 1, launcher.command.end()}};
  launched.args.insert(launched.args.end(), args.begin(), args.end());
  return launched;
}

std::string launched_program(std::string_view program) {
  return launched_command(program, {}).program;
}

}  // namespace vesk
