#pragma once

// The marked guidance block in an agent's instruction file (and Cursor's rule file):
// installed or updated in place, removed on uninstall, cut out of a legacy ".cursorrules".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/init_state.hpp"
#include "util/error.hpp"

namespace vesk {

inline constexpr std::uintmax_t GUIDANCE_FILE_MAX_BYTES = 1048576;

std::string guidance_block(std::string_view version);

// [begin, end) of the first marked block.
std::optional<std::pair<std::size_t, std::size_t>> find_marker_block(std::string_view text);

Result<void> install_guidance(const InitState& state, Scope scope, const AgentEnv& env);
Result<void> remove_guidance_block(AgentKind kind, Scope scope, const AgentEnv& env);
Result<void> clean_legacy_cursorrules();

}  // namespace vesk
