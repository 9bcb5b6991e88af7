#pragma once

#include <string_view>

#include "util/error.hpp"

namespace vesk {

// The exit status of a command line vesk's own option parser refuses.
inline constexpr int USAGE_EXIT_STATUS = 2;

// Prints `error` the way main prints every error ("Error: ..." on stderr), as one line that
// points to the help of `vesk <command>` (of vesk itself for an empty command) unless it
// already points to a help, and returns USAGE_EXIT_STATUS, so a mistyped flag is told apart
// from a failed run.
int report_usage_error(const Error& error, std::string_view command);

// The switches main reads wherever they stand on the command line ("--debug",
// "--disable-analytics"): a command's own parser lets them pass.
bool is_global_switch(std::string_view word);

}  // namespace vesk
