#pragma once

// The entry of `vesk build`, called by its arm after usage and flag handling.
// "--json" is not removed by this arm: it reaches the tool among the arguments.

#include <string_view>

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

// `tool` is "cargo", "clippy" or "tsc": the set-up of that tool, then its run.
Result<int> run_build_setup(std::string_view tool, ToolArgs args, const ToolFlags& flags);

}  // namespace vesk
