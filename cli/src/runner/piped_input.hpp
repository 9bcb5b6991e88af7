#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "util/error.hpp"

namespace vesk {

// Piped tool output of this many bytes or more is refused (64 MiB).
inline constexpr std::size_t STDIN_INPUT_LIMIT = 67108864;

// "--run" before the tool word ("vesk test --run cargo"): the tool runs, and standard input is
// never read as a report, whatever it is; the tool inherits it untouched. Set once by the
// dispatcher before the command runs; both decisions below answer "none" under it.
void set_tool_run_requested(bool requested);
bool tool_run_requested();

// The one decision whether a tool command parses standard input instead of running its tool.
// Standard input counts only when it is a pipe or a regular file that delivers at least one
// byte: agents run commands with /dev/null or an empty, closed pipe as standard input, and
// then the tool must run. Returns the piped text, or none to run the tool. Fails with
// "stdin input exceeded 64 MiB limit" or "stream did not contain valid UTF-8".
Result<std::optional<std::string>> read_piped_tool_output();

// True once one of the reads below found standard input an empty pipe (or, for a report, one
// of blanks only): the pipe closed without a report. The tool command then reads the empty
// report as its tool's rule says, or runs the tool and says that it did (runner/empty_report).
bool stdin_was_empty_pipe();

// The same decision for the test runners that take a report whatever their arguments
// (pytest, vitest, jest): up to STDIN_INPUT_LIMIT bytes are accepted and more fail with
// "stdin exceeded 67108864 byte limit"; invalid UTF-8 is replaced by U+FFFD. Blank input
// gives none, so the runner runs.
Result<std::optional<std::string>> read_piped_report_text();

}  // namespace vesk
