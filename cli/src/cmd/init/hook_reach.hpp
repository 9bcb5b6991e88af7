#pragma once

// What an installed hook really rewrites for each agent, and why: for Claude Code the
// read-only lines it runs unasked and the lines the user's allow rules allow, only Gemini
// CLI's known-safe lines, only lines the user's Cursor allow rules allow, or nothing. `init`
// says it when it is done and `agents` beside the hook's state, from the files as they are.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"

namespace vesk {

enum class RewriteReach { ReadOnlyAndAllowed, KnownSafe, AllowedOnly, Nothing };

struct HookReach {
  RewriteReach reach = RewriteReach::Nothing;
  std::string why;  // one clause, no final stop
  bool hook_runs = true;  // false where the agent's settings stop every user hook
};

// "read_only_and_allowed", "known_safe", "allowed_only", "nothing".
std::string_view reach_key(RewriteReach reach);
// "only read-only lines and lines your allow rules allow", "only known-safe lines", "only
// lines your allow rules allow", "nothing".
std::string_view reach_words(RewriteReach reach);

// vesk's Gemini CLI policy file in the user's policy folder, as the hook finds it.
struct GeminiPolicyState {
  std::filesystem::path path;
  bool present = false;
  bool unchanged = false;  // the bytes this version writes
  bool loadable = false;   // every rule passes Gemini CLI's loader checks
};
std::optional<GeminiPolicyState> gemini_policy_state();

// What the agent's hook rewrites once it is installed and runs this version, for a session
// started in `project` (whose settings files hold rules too): nothing, and why, where the
// agent runs no user hook or vesk cannot read a source of its rules.
HookReach installed_hook_reach(AgentKind kind, const std::filesystem::path& project);

}  // namespace vesk
