#pragma once

// The text of the hook script "vesk-rewrite.sh" an agent runs before each shell command.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"
#include "util/error.hpp"

namespace vesk {

inline constexpr std::string_view HOOK_SCRIPT_NAME = "vesk-rewrite.sh";
inline constexpr std::string_view HOOK_SCRIPT_VERSION_MARK = "# vesk-hook v";

// The script `vesk init` installs: five lines naming the version and running
// `<executable> rewrite --hook`, with " --agent <name>" for agents other than Claude Code.
// Without an executable the script runs `vesk` from PATH (a project's script must not name
// a path of one machine). Fails when the executable's path holds a character that is not
// safe between double quotes in a shell script.
Result<std::string> hook_script_text(std::string_view version,
                                     const std::optional<std::filesystem::path>& executable,
                                     AgentKind kind);

// The agent protocol's own variant of the script, which always names the agent.
Result<std::string> generate_hook_script(std::string_view executable, std::string_view version,
                                         std::string_view agent_name);

}  // namespace vesk
