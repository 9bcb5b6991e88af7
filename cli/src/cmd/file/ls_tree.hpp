/*
 * Declares the ls and tree runners that run_file_ls_tree chooses between by tool word.
 */
#pragma once

#include "cmd/dispatch/tool_flags.hpp"
#include "cmd/file/file_tool_run.hpp"
#include "util/error.hpp"

namespace vesk {

Result<int> run_ls(ToolArgs args, const ToolFlags& flags);
Result<int> run_tree(ToolArgs args, const ToolFlags& flags);

}  // namespace vesk
