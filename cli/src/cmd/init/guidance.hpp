#pragma once

// The marked guidance block in an agent's instruction file (and Cursor's rule file):
// installed or updated in place, removed on uninstall, cut out of a legacy ".cursorrules".
// Each operation plans its change; the caller applies it with the run's other changes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/file_changes.hpp"
#include "cmd/init/init_state.hpp"
#include "util/error.hpp"

namespace vesk {

inline constexpr std::uintmax_t GUIDANCE_FILE_MAX_BYTES = 1048576;

// The block for the agent and scope: it tells the agent's model only what the hook will
// really do for it (nothing, for agents without one).
std::string guidance_block(std::string_view version, AgentKind kind = AgentKind::ClaudeCode,
                           Scope scope = Scope::Global);

// [begin, end) of the first marked block.
std::optional<std::pair<std::size_t, std::size_t>> find_marker_block(std::string_view text);

// [begin, end) of the agent's own block: the one whose start marker names the agent (Codex and
// OpenCode share `AGENTS.md`), else the first naming none. Another agent's block is never it.
std::optional<std::pair<std::size_t, std::size_t>> find_agent_block(std::string_view text, AgentKind kind);

// Where the agent reads its instructions, below the folder it belongs to.
std::optional<ConfinedPath> instruction_file(AgentKind kind, Scope scope, const AgentEnv& env);

// Whether the instruction file already holds this version's block (or needs none).
bool guidance_current(AgentKind kind, Scope scope, const AgentEnv& env);

Result<void> plan_guidance_install(const InitState& state, Scope scope, const AgentEnv& env,
                                   FileChanges& changes, std::vector<std::string>& messages);
Result<void> plan_guidance_removal(AgentKind kind, Scope scope, const AgentEnv& env,
                                   FileChanges& changes, std::vector<std::string>& messages);
Result<void> plan_legacy_cursorrules_cleanup(FileChanges& changes, std::vector<std::string>& messages);

}  // namespace vesk
