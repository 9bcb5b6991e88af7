#pragma once

// The entries of `vesk infra`, called by its arm after usage and flag handling.

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

void print_infra_help();
Result<int> run_aws(ToolArgs args, const ToolFlags& flags);
Result<int> run_curl(ToolArgs args, const ToolFlags& flags);
Result<int> run_gh(ToolArgs args, const ToolFlags& flags);
Result<int> run_wget(ToolArgs args, const ToolFlags& flags);

}  // namespace vesk
