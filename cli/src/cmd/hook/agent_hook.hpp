#pragma once

// Each agent's pre-tool-use hook protocol: whether it has one, where its JSON holds the
// shell call, and the reply shape it accepts for a rewritten command.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_vocabulary/agent_kind.hpp"

namespace vesk {

enum class HookSupport { Available, Unavailable };

HookSupport hook_support(AgentKind kind);

// One shell call as the agent's hook payload describes it.
struct HookCall {
  std::string command;      // unchanged, as the agent sent it
  nlohmann::json arguments;  // the tool's whole input object; a rewrite keeps all but "command"
  std::string permission_mode{};  // the session's mode where the agent sends one, else empty
  std::optional<std::filesystem::path> cwd{};
  std::vector<std::filesystem::path> workspace_roots{};  // Cursor's project folders
  // False where the event cannot take a changed command (Cursor's beforeShellExecution).
  bool rewritable = true;
};

// The shell call of the payload; none when the payload holds none (another tool, another
// shape, a command that is not text).
std::optional<HookCall> read_hook_call(AgentKind kind, const nlohmann::json& payload);

// What the reply says about permission (`hook_decision` chooses it): "Allow" where the
// original runs unasked; "None" only for Gemini CLI, whose own policy engine judges the
// rewrite under vesk's policy file.
enum class HookDecision { Allow, None };

// The reply carrying `rewritten`; none when the agent has no form for it that keeps the
// decision: Claude Code, Copilot CLI and Cursor take only an approved rewrite (any other
// leaves a `vesk` line to their prompt), Gemini CLI's "allow" does not skip its
// confirmation, and Cursor's beforeShellExecution takes none at all. The line then stays as
// written.
std::optional<nlohmann::json> format_hook_response(AgentKind kind, const HookCall& call,
                                                   std::string_view rewritten,
                                                   HookDecision decision);

}  // namespace vesk
