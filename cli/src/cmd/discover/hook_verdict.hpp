#pragma once

// What the hook would do with a shell call an agent made, under the rules the agent applies
// for this user: the hook rewrites a line only where the original runs unasked (see
// `hook_decision`), so a line vesk has a rewrite for may still be left as written.

#include <string>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/discover/session_command_class.hpp"

namespace vesk {

enum class HookVerdict {
  Rewritten,       // the hook rewrites it for this user
  NeedsAllowRule,  // left as written until the user's rules let the original run unasked
  LeftAsWritten,   // left as written whatever the user allows
};

// Where a shell call was made: its agent, the tool it went through, the folder it ran in
// (empty when the store does not record it).
struct ShellCallOrigin {
  AgentKind agent = AgentKind::ClaudeCode;
  std::string_view tool_name;
  std::string_view project;
};

// The verdict on `command`, whose rewrite is `rewrite`. Claude Code's
// mode is taken as "default", the mode a session starts in; its rules are those of the call's
// project and of the user, as the hook reads them.
HookVerdict hook_verdict(const ShellCallOrigin& origin, std::string_view command, const HookRewrite& rewrite);

// The variables that move where the agents' settings are read; a verdict remembered under
// other values no longer holds.
std::string rules_environment();

}  // namespace vesk
