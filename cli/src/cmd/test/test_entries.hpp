#pragma once

// The entries of `vesk test`, called by its arm after usage and flag handling.
// "--json" is not removed by this arm: it reaches the runner among the arguments.

#include <string_view>

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

void print_test_help();
Result<int> run_cargo_test(ToolArgs args, const ToolFlags& flags);
Result<int> run_go_test(ToolArgs args, const ToolFlags& flags);
Result<int> run_pytest(ToolArgs args, const ToolFlags& flags);
// `runner` is "vitest" or "jest".
Result<int> run_vitest(ToolArgs args, std::string_view runner, const ToolFlags& flags);

}  // namespace vesk
