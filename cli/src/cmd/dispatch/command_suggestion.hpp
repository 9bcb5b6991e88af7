#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The subcommand word (or "help") a mistyped word most likely meant: the nearest within two
// edits, and closer than the word is long ("ls" suggests nothing).
std::optional<std::string_view> closest_command(std::string_view word);

// "unknown command or file 'stat' (did you mean 'stats'?)", the suggestion only when there is one.
std::string unknown_command_or_file(std::string_view word);

}  // namespace vesk
