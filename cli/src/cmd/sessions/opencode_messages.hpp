#pragma once

// The rows of the TypeScript OpenCode database: 1.x keeps each tool call as a "part" row,
// 2.x each whole message as a "session_message" row whose content holds the calls.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

// A call with the id OpenCode gave it. `status_lost`: a finished shell call of a message that
// 2.x copied from 1.x history, which kept the output but not the exit status.
struct OpenCodeCall {
  SessionToolCall call;
  std::string call_id;
  bool status_lost = false;
};

// `unparsed`, when given, counts data that is no JSON (a damaged row).
std::optional<OpenCodeCall> opencode_part_call(std::string_view data, std::string timestamp,
                                               const std::string& session_id, std::size_t* unparsed = nullptr);
std::vector<OpenCodeCall> opencode_message_calls(std::string_view data, std::string timestamp,
                                                 const std::string& session_id, std::size_t* unparsed = nullptr);

// The call of one 1.x part's data, when the part is a tool call.
std::optional<SessionToolCall> opencode_call_from_part(std::string_view data, std::string timestamp,
                                                       const std::string& session_id);

// The calls of one 2.x message's data.
std::vector<SessionToolCall> opencode_calls_from_message(std::string_view data, std::string timestamp,
                                                         const std::string& session_id);

// The archived Go OpenCode: each message row holds a "parts" array of tool_call and
// tool_result items; a result answers a call of an earlier message.
class OpenCodeGoSession {
 public:
  explicit OpenCodeGoSession(std::string session_id) : session_id_(std::move(session_id)) {}
  void read_parts(std::string_view parts, const std::string& timestamp);
  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
  std::string session_id_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
};

}  // namespace vesk
