#include "cmd/hook/agent_hook.hpp"

#include "util/bounded_json.hpp"

namespace vesk {

using nlohmann::json;

namespace {

std::string string_member(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The tool's input, or none when it is not one object with a text "command".
std::optional<HookCall> call_from_arguments(const json* arguments) {
  if (arguments == nullptr || !arguments->is_object()) return std::nullopt;
  const json* command = member(*arguments, "command");
  if (command == nullptr || !command->is_string()) return std::nullopt;
  return HookCall{.command = command->get<std::string>(), .arguments = *arguments};
}

// A payload naming another tool is not a shell call; one naming none is taken as one.
bool names_tool(const json& payload, const char* key, std::initializer_list<std::string_view> names) {
  const json* tool = member(payload, key);
  if (tool == nullptr) return true;
  if (!tool->is_string()) return false;
  std::string name = tool->get<std::string>();
  for (std::string_view accepted : names) {
    if (name == accepted) return true;
  }
  return false;
}

std::optional<HookCall> read_copilot_call(const json& payload) {
  // camelCase events send toolName/toolArgs, the arguments sometimes as JSON text; the
  // PascalCase form sends the Claude Code names.
  if (member(payload, "toolArgs") != nullptr || member(payload, "toolName") != nullptr) {
    if (!names_tool(payload, "toolName", {"bash"})) return std::nullopt;
    const json* args = member(payload, "toolArgs");
    std::optional<json> parsed;
    if (args != nullptr && args->is_string()) {
      parsed = parse_bounded_json(args->get<std::string>());
      args = parsed ? &*parsed : nullptr;
    }
    return call_from_arguments(args);
  }
  if (!names_tool(payload, "tool_name", {"bash"})) return std::nullopt;
  return call_from_arguments(member(payload, "tool_input"));
}

std::optional<HookCall> read_cursor_call(const json& payload) {
  std::string event = string_member(payload, "hook_event_name");
  if (event == "beforeShellExecution" ||
      (event.empty() && member(payload, "tool_input") == nullptr)) {
    const json* command = member(payload, "command");
    if (command == nullptr || !command->is_string()) return std::nullopt;
    return HookCall{.command = command->get<std::string>(),
                    .arguments = json{{"command", *command}},
                    .rewritable = false};
  }
  if (!names_tool(payload, "tool_name", {"Shell"})) return std::nullopt;
  return call_from_arguments(member(payload, "tool_input"));
}

json with_command(const json& arguments, std::string_view rewritten) {
  json changed = arguments.is_object() ? arguments : json::object();
  changed["command"] = std::string(rewritten);
  return changed;
}

}  // namespace

HookSupport hook_support(AgentKind kind) {
  switch (kind) {
    case AgentKind::Codex:
    case AgentKind::OpenCode: return HookSupport::Unavailable;
    default: return HookSupport::Available;
  }
}

std::optional<HookCall> read_hook_call(AgentKind kind, const json& payload) {
  if (hook_support(kind) == HookSupport::Unavailable || !payload.is_object()) return std::nullopt;
  std::optional<HookCall> call;
  switch (kind) {
    case AgentKind::ClaudeCode:
      if (names_tool(payload, "tool_name", {"Bash"})) call = call_from_arguments(member(payload, "tool_input"));
      break;
    case AgentKind::Gemini:
      if (names_tool(payload, "tool_name", {"run_shell_command"})) {
        call = call_from_arguments(member(payload, "tool_input"));
      }
      break;
    case AgentKind::Copilot: call = read_copilot_call(payload); break;
    case AgentKind::Cursor: call = read_cursor_call(payload); break;
    case AgentKind::Codex:
    case AgentKind::OpenCode: break;
  }
  if (!call) return std::nullopt;
  call->permission_mode = string_member(payload, "permission_mode");
  if (const json* roots = member(payload, "workspace_roots"); roots && roots->is_array()) {
    for (const json& root : *roots) {
      if (root.is_string() && !root.get<std::string>().empty()) {
        call->workspace_roots.emplace_back(root.get<std::string>());
      }
    }
  }
  if (std::string cwd = string_member(payload, "cwd"); !cwd.empty()) {
    call->cwd = cwd;
  } else if (const json* roots = member(payload, "workspace_roots"); roots && roots->is_array() &&
                                                                     !roots->empty() && roots->front().is_string()) {
    call->cwd = roots->front().get<std::string>();  // Cursor's preToolUse names the workspace
  }
  return call;
}

std::optional<json> format_hook_response(AgentKind kind, const HookCall& call,
                                         std::string_view rewritten, HookDecision decision) {
  if (!call.rewritable) return std::nullopt;
  json arguments = with_command(call.arguments, rewritten);
  bool allow = decision == HookDecision::Allow;
  switch (kind) {
    case AgentKind::ClaudeCode: {
      // updatedInput replaces the whole input: the other arguments (timeout, background,
      // description) travel with the new command.
      // A rewrite without an approval would be judged as a `vesk` line: asked about where
      // the original was not, and "don't ask again" would approve more than the user saw.
      if (!allow) return std::nullopt;
      json output{{"hookEventName", "PreToolUse"}, {"permissionDecision", "allow"}};
      output["updatedInput"] = std::move(arguments);
      return json{{"hookSpecificOutput", std::move(output)}};
    }
    case AgentKind::Gemini:
      // Its "allow" still asks; rebuilt from tool_input alone, so every argument goes.
      if (allow) return std::nullopt;
      return json{{"hookSpecificOutput", {{"hookEventName", "BeforeTool"}, {"tool_input", std::move(arguments)}}}};
    case AgentKind::Copilot:
      // Its approvals key on the first word, so a `vesk` line with no decision is asked
      // about; an approved one is sent only if the hook's decision is known to count.
      if (!allow) return std::nullopt;
      return json{{"modifiedArgs", std::move(arguments)}, {"permissionDecision", "allow"}};
    case AgentKind::Cursor:
      // Cursor releases read "ask" as deny or as allow, and a rewrite needs a permission:
      // only an approval is sent, and without one the command runs unchanged under
      // Cursor's own prompt.
      if (!allow) return std::nullopt;
      return json{{"permission", "allow"}, {"updated_input", std::move(arguments)}};
    case AgentKind::Codex:
    case AgentKind::OpenCode: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vesk
