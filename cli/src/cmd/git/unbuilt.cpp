// Stands in for the git entries until they are built.
#include <fmt/format.h>

#include "cmd/dispatch/unavailable.hpp"
#include "cmd/git/git_entries.hpp"

namespace vesk {

void print_git_help() { fmt::print("vesk git is not available in this build\n"); }
Result<int> run_git_status(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}
Result<int> run_git_diff(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}
Result<int> run_git_show(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}
Result<int> run_git_fetch(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}
Result<int> run_git_log(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}

}  // namespace vesk
