#pragma once

// The providers of the agents whose session stores exist, and the collector that reads
// their sessions into one list of tool calls.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

using ProviderList = std::vector<std::unique_ptr<SessionProvider>>;

// One agent's provider when its store exists; without an agent, every agent's in the order
// Claude Code, Codex, Copilot CLI, Cursor, Gemini CLI, OpenCode.
ProviderList load_providers(std::optional<AgentKind> agent);

// Where an agent keeps the sessions vesk reads, as a user finds them by default
// ("~/.gemini/tmp/"), for help texts and hints.
std::string_view session_store_place(AgentKind kind);

// What a command that reads sessions says when no store was found: for one agent, where that
// agent's sessions are looked for; for all, where each agent's are.
std::string no_sessions_found(std::string_view command, std::optional<AgentKind> agent);

// Receives the calls of one session at a time, in provider, session and call order.
using SessionCallsSink = std::function<void(std::vector<SessionToolCall>&&)>;

// Lists every provider's sessions (a store that cannot be listed is a warning naming its
// agent, and the others are still read), then parses them on all cores, handing each session's calls to `sink` in order with
// only a few sessions held at once. A session that fails is reported on standard error as
// "warning: failed to parse {path}: {message}" and skipped. A call its agent already
// recorded (same input and timestamp) is dropped; calls of different agents never are.
Result<void> visit_tool_calls(const ProviderList& providers, const SessionFilter& filter,
                              const SessionCallsSink& sink);

// What a caller works out from one call on the parsing threads, so that a costly step (a token
// count, a classification) runs on all cores rather than on the thread that takes the calls.
using CallNoter = std::function<std::any(const SessionToolCall&)>;
// Receives one session's calls with their notes, one note per call in the same order.
using NotedCallsSink = std::function<void(std::vector<SessionToolCall>&&, std::vector<std::any>&&)>;

// `visit_tool_calls` with a note worked out for every call before it is handed over; a call
// dropped as already seen drops its note too.
Result<void> visit_noted_tool_calls(const ProviderList& providers, const SessionFilter& filter,
                                    const CallNoter& noter, const NotedCallsSink& sink);

// The same, gathered into one list.
Result<std::vector<SessionToolCall>> collect_tool_calls(const ProviderList& providers,
                                                        const SessionFilter& filter);

}  // namespace vesk
