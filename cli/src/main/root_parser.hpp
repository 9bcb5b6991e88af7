#pragma once

#include <span>
#include <string>
#include <variant>

#include "main/root_options.hpp"

namespace vesk {

// What the parser answers instead of Args: help, version or a usage error.
struct ParserExit {
  std::string text;
  bool to_stderr = false;
  int status = 0;  // 0 after help and version, 2 after a usage error
  bool second_positional = false;  // the error is a word after FILE ("vesk gti status")
};

using ParseOutcome = std::variant<Args, ParserExit>;

// A usage error of the root command: one line on standard error, the pointer to the help,
// status 2.
ParserExit usage_error(std::string_view message, std::string_view context = {});

// Parses the whole argument list, program name first, against the root table.
ParseOutcome parse_root_args(std::span<const std::string> argv);

// The same, but prints a ParserExit and ends the process with its status.
Args parse_root_args_or_exit(std::span<const std::string> argv);

// Prints the exit's text where it belongs and ends the process with its status.
[[noreturn]] void exit_with(const ParserExit& exit);

// Reads an unsigned 64-bit count: one optional "+", then ASCII digits. On failure the
// reason is the text shown after the invalid-value message.
std::variant<std::uint64_t, std::string_view> parse_count(std::string_view text);

}  // namespace vesk
