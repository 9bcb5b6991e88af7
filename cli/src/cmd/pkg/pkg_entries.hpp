#pragma once

// The entries of `vesk pkg`, called by its arm after usage and flag handling.

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

void print_pkg_help();
Result<int> run_npm(ToolArgs args, const ToolFlags& flags);
Result<int> run_pnpm(ToolArgs args, const ToolFlags& flags);
Result<int> run_pip(ToolArgs args, const ToolFlags& flags);
Result<int> run_pkg_cargo(ToolArgs args, const ToolFlags& flags);

}  // namespace vesk
