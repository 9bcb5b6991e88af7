// Stands in for the git entries until they are built.
#include "cmd/dispatch/unavailable.hpp"
#include "cmd/git/git_entries.hpp"

namespace vesk {

Result<int> run_git_diff(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}
Result<int> run_git_show(GitGlobalFlags, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("git");
}

}  // namespace vesk
