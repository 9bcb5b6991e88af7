#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

enum class Colour { Off, On };

// Whether text written to standard output may be coloured: "NO_COLOR" (non-empty) turns it
// off, "CLICOLOR_FORCE" (non-empty, not "0") turns it on, "CLICOLOR" "0" turns it off, and
// otherwise colour follows whether standard output is a terminal.
Colour stdout_colour_policy();

// Whether standard output is shown on a terminal: it is one, or "CLICOLOR_FORCE" (non-empty,
// not "0") asks for terminal behaviour. "NO_COLOR" turns colour off, not this.
bool stdout_is_terminal();

// Text from outside as standard output shows it: on a terminal its control characters are
// escaped (`display_text`), so that input can neither retitle, clear nor write the clipboard
// of the terminal; into a pipe or a file it stays exact.
std::string terminal_text(std::string_view text);

// Writes text from outside to standard output as `terminal_text` shows it, with no copy of a
// text that stays exact: a diff's rendering is megabytes, and a copy of it is fresh memory.
Result<void> write_terminal_text(std::string_view text);

// JSON text as standard output shows it: on a terminal the characters it would act on are
// written as JSON escapes (`display_json`); into a pipe or a file it stays exact.
std::string terminal_json(std::string_view json);

// Whether standard error is shown on a terminal (or "CLICOLOR_FORCE" asks for terminal
// behaviour).
bool stderr_is_terminal();

// Text from outside as standard error shows it (a tool's own error stream, a message quoting
// the user's argument): escaped on a terminal, exact into a pipe or a file.
std::string terminal_error_text(std::string_view text);

enum class Style { Bold = 1, Dim = 2, Green = 32 };

// `text` wrapped in the style's escape sequence and a reset when colour is on.
std::string styled(std::string_view text, Style style, Colour colour);

}  // namespace vesk
