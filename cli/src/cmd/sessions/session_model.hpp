#pragma once

// The one record of agent tool calls that every agent's session reader produces, and the
// interface each reader implements.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_vocabulary/agent_kind.hpp"
#include "util/error.hpp"

namespace vesk {

using SessionTime = std::chrono::system_clock::time_point;

struct SessionFilter {
  std::optional<SessionTime> since;  // sessions modified earlier are left out
  bool latest_only = false;          // at most the first session of each provider
};

struct SessionFile {
  std::filesystem::path path;
  std::string session_id;
  SessionTime modified;
  AgentKind agent = AgentKind::ClaudeCode;
};

struct ToolResult {
  std::string content;
  bool is_error = false;
  // The user refused or stopped the call, as the agent recorded it: it says nothing about
  // the command itself.
  bool refused = false;
  // The agent recorded the call's status (an error flag, an exit code): `is_error` is then
  // that status, and the output's words say nothing about it.
  bool status_recorded = false;
  // The call had not ended when the agent recorded this answer (sent to the background, or
  // still running when the session was written): the answer holds no outcome, neither a
  // failure nor a success.
  bool running = false;
};

enum class ToolInputKind { Read, Bash, Write, Glob, Grep, Edit, Other };

// The normalised input of a call. `text` is the file path, command line or pattern; for
// `Other` it is the tool name and `other_input` holds the call's whole input value.
struct ToolInput {
  ToolInputKind kind = ToolInputKind::Other;
  std::string text;
  nlohmann::json other_input;
};

struct SessionToolCall {
  std::string tool_name;
  std::string timestamp;  // as the agent recorded it; empty when it records none
  std::string session_id;
  std::optional<ToolResult> result;
  ToolInput input;
  AgentKind agent = AgentKind::ClaudeCode;
  // The folder the agent worked in when its store records it; empty when it does not.
  std::string project{};
  // The id the agent gave the call, which a copy of it keeps; empty when it records none.
  std::string call_id{};
};

// The agent recorded how the call ended: a result that is not the answer of a call still
// running. A call without one neither failed nor succeeded.
inline bool has_ended(const SessionToolCall& call) { return call.result && !call.result->running; }

// Messages a reader wants on standard error while parsing one session; the collector prints
// them in session order, so parallel parsing keeps the output deterministic.
using SessionWarnings = std::vector<std::string>;

class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  virtual AgentKind agent_kind() const = 0;
  virtual Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const = 0;
  // Safe to call from several threads at once: readers only read the agent's store.
  virtual Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                             SessionWarnings& warnings) const = 0;
};

// "read:{}", "bash:{}", ... or "other:{name}:{compact input, members sorted}".
std::string tool_input_key_text(const ToolInput& input);

// The duplicate keys of the calls seen so far, kept as 64-bit digests in one open-addressed
// table: a year of sessions holds a few hundred thousand calls, whose keys hold whole inputs,
// and two of them share a digest about once in 10^8 such years.
class SeenToolCalls {
 public:
  // True when `key` was not seen before.
  bool insert(std::string_view key);
  std::size_t size() const { return count_; }

 private:
  void grow();

  std::vector<std::uint64_t> slots_;  // 0 marks a free slot; a digest of 0 is stored as 1
  std::size_t count_ = 0;
};

// Inserts the call's duplicate key (agent, call id, input and timestamp) into `seen`; true when
// it was new. A copy keeps all four, while two calls the agent made, at the same moment or in
// different sessions, have ids of their own. A call without a timestamp is always new: agents
// that record no time would otherwise lose repeated runs.
bool is_first_tool_call(SeenToolCalls& seen, const SessionToolCall& call);

}  // namespace vesk
