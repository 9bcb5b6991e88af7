#pragma once

// The one decision of what the hook makes of a command line, shared by hook mode and by
// `vesk rewrite`, so that the second answers what the first would run.

#include <string_view>

#include "cmd/rewrite/line_rewrite.hpp"

namespace vesk {

// The state the shell that runs the line inherits from this process: PATH.
ShellState shell_state_of_environment();

// A line already holding a vesk command (one command can reach vesk twice, Copilot CLI
// also running a repository's Claude Code hooks).
bool holds_vesk_command(std::string_view line);

// The line as the hook rewrites it, or left as written (kind other than Rewritten): also a
// line without words and one holding a vesk command. The agent's permission rules and the
// vesk its PATH finds are checked by hook mode after this.
LineRewrite rewrite_for_hook(std::string_view line);

}  // namespace vesk
