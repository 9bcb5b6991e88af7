#pragma once

// The text of the hook script "vesk-rewrite.sh" an agent runs before each shell command.

#include <string>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"

namespace vesk {

inline constexpr std::string_view HOOK_SCRIPT_NAME = "vesk-rewrite.sh";
inline constexpr std::string_view HOOK_SCRIPT_VERSION_MARK = "# vesk-hook v";

// Seconds after which hook mode ends itself, printing nothing with status 0; the agents'
// registered time limits are longer, so vesk always ends first.
inline constexpr int HOOK_TIME_LIMIT_SECONDS = 5;

// The script `vesk init` installs, the same in every scope: it runs `vesk` by name from the
// agent's PATH (the rewritten line runs that same `vesk`), with " --agent <name>" for agents
// other than Claude Code. It fails open: when vesk is missing, fails or crashes, the script
// exits 0 with no reply, which every agent reads as "no opinion" (Gemini CLI would read any
// other exit status as a denial, and any text but a JSON object as an approval: its script
// prints nothing else). vesk keeps its own time limit: the script starts no program but vesk,
// since agents pay for it on every shell command.
std::string hook_script_text(std::string_view version, AgentKind kind);

}  // namespace vesk
