#pragma once

// The part of Claude Code's built-in read-only check that vesk can rely on. Claude Code runs
// some Bash commands without asking because it judges them read-only; its list and its flag
// checks are not published, so a rewrite of such a line is approved only inside a
// conservative subset of it: git status/diff/log/show, ls, grep and find, with no option
// that writes, runs a program or reads outside the project, no redirection and no
// assignment. Anything else Claude Code might run unasked is left as written.

#include "cmd/rewrite/shell_words.hpp"

namespace vesk {

// One command of a line the shell reader took (its words after quote removal).
bool claude_read_only_command(const SimpleCommand& command);

}  // namespace vesk
