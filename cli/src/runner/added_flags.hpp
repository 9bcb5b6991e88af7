#pragma once

// Flags that vesk adds to a tool's command line. They go right after the tool's subcommand
// words, before every word of the user's: added at the end, they would become the value of a
// user's last option ("curl URL -d" would send "-w" as the body, "rg foo -r" would replace
// matches by "--json"). Everything after a user's "--" is an operand, so they never go past it,
// and only the words before it are read as the user's flags.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The words before the first "--" (all of them when there is none).
std::span<const std::string> words_before_double_dash(std::span<const std::string> args);

// `args` with `flag` inserted first.
std::vector<std::string> with_added_flag(std::span<const std::string> args, std::string_view flag);

// `args` with `flags` inserted after the first `command_words` words (fewer when a "--"
// comes sooner).
std::vector<std::string> with_flags_after(std::span<const std::string> args,
                                          std::size_t command_words,
                                          std::initializer_list<std::string_view> flags);

}  // namespace vesk
