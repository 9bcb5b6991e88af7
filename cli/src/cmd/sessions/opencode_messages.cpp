/*
 * Turns OpenCode's stored JSON into SessionToolCall records for three layouts: a 1.x part row
 * holding one tool call, a 2.x message row whose content array holds several, and the Go release's
 * parts arrays of separate tool_call and tool_result items. Each path parses the text with
 * parse_bounded_json and maps the tool's input through a ToolNameRule table. For a finished call
 * it builds a ToolResult whose error flag comes from the status and any recorded exit code, and a
 * user abort is marked refused instead of failed. The 2.x path also flags finished shell calls
 * that have no exit code, so a caller can restore their status from 1.x parts. OpenCodeGoSession
 * keeps state between read_parts calls, so a result can fill a call read earlier under the same
 * id.
 */
#include "cmd/sessions/opencode_messages.hpp"

#include <array>

#include "cmd/sessions/tool_input_rules.hpp"
#include "util/bounded_json.hpp"

namespace vesk {

using nlohmann::json;

namespace {

// 1.x names the file "filePath", 2.x "path".
constexpr std::array<ToolNameRule, 6> OPENCODE_TOOLS = {{
    {"read", ToolInputKind::Read, "filePath", "path"},
    {"write", ToolInputKind::Write, "filePath", "path"},
    {"edit", ToolInputKind::Edit, "filePath", "path"},
    {"bash", ToolInputKind::Bash, "command"},
    {"glob", ToolInputKind::Glob, "pattern"},
    {"grep", ToolInputKind::Grep, "pattern"},
}};

// The Go release's tool names; its read tool is "view".
constexpr std::array<ToolNameRule, 6> OPENCODE_GO_TOOLS = {{
    {"view", ToolInputKind::Read, "file_path"},
    {"write", ToolInputKind::Write, "file_path"},
    {"edit", ToolInputKind::Edit, "file_path"},
    {"bash", ToolInputKind::Bash, "command"},
    {"glob", ToolInputKind::Glob, "pattern"},
    {"grep", ToolInputKind::Grep, "pattern"},
}};

// Returns the member under key, or a shared null when object is not an object or lacks the key, so
// chained lookups such as member_of(member_of(state, "metadata"), "exit") never throw and end in a
// null that later is_number and is_array checks reject.
const json& member_of(const json& object, std::string_view key) {
  // Static, so the reference returned for a missing member stays valid after the function returns.
  static const json NONE;
  if (!object.is_object()) return NONE;
  auto found = object.find(key);
  return found == object.end() ? NONE : *found;
}

// A non-zero exit status the tool recorded; a non-zero exit still has status "completed".
bool nonzero(const json& code) { return code.is_number() && code != 0; }

// The result is left empty and call_id is filled by the caller; the input is read through the
// 1.x/2.x rule table from state.input, which is null when state has no input.
SessionToolCall make_call(std::string name, const json& state, std::string timestamp,
                          const std::string& session_id) {
  ToolInput input = tool_input_from_json(OPENCODE_TOOLS, name, member_of(state, "input"));
  return SessionToolCall{.tool_name = std::move(name),
                         .timestamp = std::move(timestamp),
                         .session_id = session_id,
                         .result = std::nullopt,
                         .input = std::move(input),
                         .agent = AgentKind::OpenCode};
}

// Only these two statuses produce a result; any other status, including an empty one, leaves the
// call without a result.
bool finished(const std::string& status) { return status == "completed" || status == "error"; }

// The user stopped the call: OpenCode records it as a tool error that says nothing of the
// command itself.
bool aborted(const std::string& status, const json& state) {
  return status == "error" && json_string_member(state, "error").starts_with("Tool execution aborted");
}

// Joins the non-empty "text" members of an array's items with newlines, skipping items without
// text so no blank lines appear; e.g. [{"text":"a"},{"type":"x"},{"text":"b"}] gives "a\nb", and a
// non-array gives "".
std::string joined_text(const json& content) {
  std::string text;
  if (!content.is_array()) return text;
  for (const json& item : content) {
    std::string piece = json_string_member(item, "text");
    if (piece.empty()) continue;
    if (!text.empty()) text.push_back('\n');
    text += piece;
  }
  return text;
}

}  // namespace

std::optional<OpenCodeCall> opencode_part_call(std::string_view data, std::string timestamp,
                                               const std::string& session_id, std::size_t* unparsed) {
  std::optional<json> part = parse_bounded_json(data);
  // Counted before the type check, so unparsed counts every row that is not JSON, whatever kind of
  // part it would have been.
  if (!part && unparsed) ++*unparsed;
  if (!part || json_string_member(*part, "type") != "tool") return std::nullopt;
  const json& state = member_of(*part, "state");
  OpenCodeCall found{.call = make_call(json_string_member(*part, "tool"), state, std::move(timestamp), session_id),
                     .call_id = json_string_member(*part, "callID"),
                     .status_lost = false};
  // The id sits both on the wrapper and on the call itself; restore_lost_status matches on the
  // wrapper's copy.
  found.call.call_id = found.call_id;
  std::string status = json_string_member(state, "status");
  if (finished(status)) {
    // 1.x keeps a shell exit code at state.metadata.exit: status "completed" with exit 2 gives
    // is_error true, with exit 0 or no exit false.
    const json& exit = member_of(member_of(state, "metadata"), "exit");
    bool failed = status == "error" || nonzero(exit);
    // An error result carries the error message as its content, a completed one the tool's output.
    std::string content = json_string_member(state, status == "error" ? "error" : "output");
    const bool stopped = aborted(status, state);
    // status_recorded says whether success or failure is actually known: true for an error status
    // or a numeric exit, false for a completed call with no exit code.
    found.call.result = ToolResult{.content = std::move(content), .is_error = failed && !stopped, .refused = stopped,
                                   .status_recorded = status == "error" || exit.is_number()};
  }
  return found;
}

std::optional<SessionToolCall> opencode_call_from_part(std::string_view data, std::string timestamp,
                                                       const std::string& session_id) {
  // Drops the id and damage count for callers that need only the call.
  auto found = opencode_part_call(data, std::move(timestamp), session_id);
  if (!found) return std::nullopt;
  return std::move(found->call);
}

// Collects every tool item of a message's content array in array order; a message that is JSON but
// has no content array yields no calls and is not counted as damaged.
std::vector<OpenCodeCall> opencode_message_calls(std::string_view data, std::string timestamp,
                                                 const std::string& session_id, std::size_t* unparsed) {
  std::vector<OpenCodeCall> calls;
  std::optional<json> message = parse_bounded_json(data);
  if (!message) {
    if (unparsed) ++*unparsed;
    return calls;
  }
  const json& content = member_of(*message, "content");
  if (!content.is_array()) return calls;
  for (const json& item : content) {
    if (json_string_member(item, "type") != "tool") continue;
    const json& state = member_of(item, "state");
    // 2.x items name the tool in "name" and the id in "id", where 1.x parts use "tool" and
    // "callID"; every call of one message shares its timestamp.
    OpenCodeCall found{.call = make_call(json_string_member(item, "name"), state, timestamp, session_id),
                       .call_id = json_string_member(item, "id"),
                       .status_lost = false};
    found.call.call_id = found.call_id;
    std::string status = json_string_member(state, "status");
    if (finished(status)) {
      // 2.x keeps the exit code at state.structured.exitCode rather than the 1.x metadata.exit.
      const json& exit_code = member_of(member_of(state, "structured"), "exitCode");
      bool failed = status == "error" || nonzero(exit_code);
      std::string text = joined_text(member_of(state, "content"));
      // Falls back to the error text when the content array yields no text.
      if (text.empty()) text = json_string_member(state, "error");
      const bool stopped = aborted(status, state);
      found.call.result = ToolResult{.content = std::move(text), .is_error = failed && !stopped, .refused = stopped,
                                     .status_recorded = status == "error" || exit_code.is_number()};
      // History copied over from 1.x keeps the output but not the exit status.
      found.status_lost = status == "completed" && found.call.input.kind == ToolInputKind::Bash &&
                          !exit_code.is_number();
    }
    calls.push_back(std::move(found));
  }
  return calls;
}

std::vector<SessionToolCall> opencode_calls_from_message(std::string_view data, std::string timestamp,
                                                         const std::string& session_id) {
  std::vector<SessionToolCall> calls;
  for (OpenCodeCall& found : opencode_message_calls(data, std::move(timestamp), session_id)) {
    calls.push_back(std::move(found.call));
  }
  return calls;
}

// Calls are appended in order and, when they have an id, remembered in pending_ by index; a
// tool_result finds its call by tool_call_id, sets the result and removes the entry, so a second
// result for the same id is ignored, as is a result whose call was never read. A parts value that
// is not a JSON array is skipped without being counted.
void OpenCodeGoSession::read_parts(std::string_view parts, const std::string& timestamp) {
  std::optional<json> items = parse_bounded_json(parts);
  if (!items || !items->is_array()) return;
  for (const json& item : *items) {
    std::string type = json_string_member(item, "type");
    const json& data = member_of(item, "data");
    if (type == "tool_call") {
      std::string name = json_string_member(data, "name");
      // The Go release stores the input as a JSON string inside the item; when that string does
      // not parse, the input is read from null.
      std::optional<json> input = parse_bounded_json(json_string_member(data, "input"));
      calls_.push_back(SessionToolCall{
          .tool_name = name,
          .timestamp = timestamp,
          .session_id = session_id_,
          .result = std::nullopt,
          .input = tool_input_from_json(OPENCODE_GO_TOOLS, name, input ? *input : json(nullptr)),
          .agent = AgentKind::OpenCode});
      std::string id = json_string_member(data, "id");
      calls_.back().call_id = id;
      // A repeated id points pending_ at the later call, leaving the earlier one unanswerable.
      if (!id.empty()) pending_[id] = calls_.size() - 1;
    } else if (type == "tool_result") {
      auto found = pending_.find(json_string_member(data, "tool_call_id"));
      if (found == pending_.end()) continue;
      // is_error is set only when the member equals true; status_recorded only when the member is
      // a boolean at all, so a missing flag gives a success with no recorded status.
      calls_[found->second].result = ToolResult{.content = json_string_member(data, "content"),
                                                .is_error = member_of(data, "is_error") == true,
                                                .status_recorded = member_of(data, "is_error").is_boolean()};
      pending_.erase(found);
    }
  }
}

}  // namespace vesk
