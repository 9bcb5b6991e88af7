#include "cmd/sessions/session_model.hpp"

#include <fmt/format.h>

namespace vesk {

std::string tool_input_key_text(const ToolInput& input) {
  switch (input.kind) {
    case ToolInputKind::Read: return fmt::format("read:{}", input.text);
    case ToolInputKind::Bash: return fmt::format("bash:{}", input.text);
    case ToolInputKind::Write: return fmt::format("write:{}", input.text);
    case ToolInputKind::Glob: return fmt::format("glob:{}", input.text);
    case ToolInputKind::Grep: return fmt::format("grep:{}", input.text);
    case ToolInputKind::Edit: return fmt::format("edit:{}", input.text);
    case ToolInputKind::Other: break;
  }
  // nlohmann::json keeps object members sorted, so member order in the record never matters.
  std::string compact;
  try {
    compact = input.other_input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    compact.clear();
  }
  return fmt::format("other:{}:{}", input.text, compact);
}

bool is_first_tool_call(std::unordered_set<std::string>& seen, const SessionToolCall& call) {
  if (call.timestamp.empty()) return true;
  std::string input_text = tool_input_key_text(call.input);
  // The length prefixes keep the parts apart whatever bytes they hold. The agent is part of
  // the key: two agents running the same command at the same second made two calls. The
  // session is not: a resumed session copies its history, ids and times, into a new one.
  return seen.insert(fmt::format("{}:{}:{}{}:{}{}", static_cast<int>(call.agent), call.call_id.size(), call.call_id,
                                 input_text.size(), input_text, call.timestamp))
      .second;
}

}  // namespace vesk
