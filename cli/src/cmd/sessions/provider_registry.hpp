#pragma once

// The providers of the agents whose session stores exist, and the collector that reads
// their sessions into one list of tool calls.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

using ProviderList = std::vector<std::unique_ptr<SessionProvider>>;

// One agent's provider when its store exists; without an agent, every agent's in the order
// Claude Code, Codex, Copilot CLI, Cursor, Gemini CLI, OpenCode.
ProviderList load_providers(std::optional<AgentKind> agent);

// Receives the calls of one session at a time, in provider, session and call order.
using SessionCallsSink = std::function<void(std::vector<SessionToolCall>&&)>;

// Lists every provider's sessions (the first listing error ends the run before anything is
// read), then parses them on all cores, handing each session's calls to `sink` in order with
// only a few sessions held at once. A session that fails is reported on standard error as
// "warning: failed to parse {path}: {message}" and skipped. With several providers, a call
// already seen (same input and timestamp) is dropped.
Result<void> visit_tool_calls(const ProviderList& providers, const SessionFilter& filter,
                              const SessionCallsSink& sink);

// The same, gathered into one list.
Result<std::vector<SessionToolCall>> collect_tool_calls(const ProviderList& providers,
                                                        const SessionFilter& filter);

}  // namespace vesk
