#pragma once

// The entries of `vesk git`, called by its arm after usage, "--show-stats" removal and the
// scan of git's global flags. Each entry removes "--json" itself and puts `global_flags`
// before the git subcommand on every git run.

#include <span>
#include <string>

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

using GitGlobalFlags = std::span<const std::string>;

void print_git_help();
void print_git_diff_help();
void print_git_show_help();
Result<int> run_git_status(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags);
Result<int> run_git_diff(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags);
Result<int> run_git_show(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags);
Result<int> run_git_fetch(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags);
Result<int> run_git_log(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags);

}  // namespace vesk
