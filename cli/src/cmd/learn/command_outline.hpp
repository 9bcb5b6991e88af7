#pragma once

// What of a learned command may be written into a project: its program, subcommand words,
// options and shell operators, every other argument (values, paths, URLs, quoted text) a
// placeholder. A rules file committed with the project then holds no value of a session,
// whatever shape a secret among them had.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// "git commit -m 'fix the bug' src/a.py" -> "git commit -m <text> <path>"; none when the
// program itself is a value (an absolute path, a quoted or substituted word), for then the
// command is not what a rule can name.
std::optional<std::string> command_outline(std::string_view command);

}  // namespace vesk
