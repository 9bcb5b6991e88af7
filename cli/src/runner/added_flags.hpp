#pragma once

// Flags that vesk adds to a tool's command line. Everything after a user's "--" is an
// operand (a pattern or a path), so added flags go before it and only the words before it
// are read as the user's flags.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The words before the first "--" (all of them when there is none).
std::span<const std::string> words_before_double_dash(std::span<const std::string> args);

// `args` with `flag` inserted before the first "--", or appended when there is none.
std::vector<std::string> with_added_flag(std::span<const std::string> args, std::string_view flag);

}  // namespace vesk
