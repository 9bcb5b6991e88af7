#pragma once

// Each agent's pre-tool-use hook protocol: whether it has one, where its JSON holds the
// command, and how the reply carrying a rewritten command is shaped.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent_vocabulary/agent_kind.hpp"

namespace vesk {

enum class HookSupport { Available, Unavailable };

// A reply that allows the call ("allow") applies the agent's permission to the whole line;
// it is given only when every command of the line was rewritten.
enum class LineCoverage { EveryCommandRewritten, SomeCommandUnchanged };

HookSupport hook_support(AgentKind kind);

// The command of the hook input, unchanged; none when the input lacks it.
std::optional<std::string> extract_hook_command(AgentKind kind, const nlohmann::json& input);

// The reply for a rewritten command; none when the agent must not get one (no hook, or a
// reply that would approve a line holding commands the user was not asked about).
std::optional<nlohmann::json> format_hook_response(AgentKind kind, std::string_view command,
                                                   LineCoverage coverage);

}  // namespace vesk
