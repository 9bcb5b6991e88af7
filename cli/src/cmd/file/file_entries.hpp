#pragma once

// The entries of `vesk file`, called by its arm after usage and flag handling.

#include <string_view>

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

void print_file_help();
Result<int> run_file_find(ToolArgs args, const ToolFlags& flags);
Result<int> run_file_grep(ToolArgs args, const ToolFlags& flags);
Result<int> run_file_rg(ToolArgs args, const ToolFlags& flags);
// `tool` is "ls" or "tree".
Result<int> run_file_ls_tree(ToolArgs args, const ToolFlags& flags, std::string_view tool);

}  // namespace vesk
