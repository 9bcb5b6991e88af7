#include "cmd/hook/agent_hook.hpp"

namespace vesk {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

HookSupport hook_support(AgentKind kind) {
  switch (kind) {
    case AgentKind::Codex:
    case AgentKind::OpenCode: return HookSupport::Unavailable;
    default: return HookSupport::Available;
  }
}

std::optional<std::string> extract_hook_command(AgentKind kind, const nlohmann::json& input) {
  if (hook_support(kind) == HookSupport::Unavailable || !input.is_object()) return std::nullopt;
  if (kind == AgentKind::Cursor) return string_member(input, "command");
  auto tool_input = input.find("tool_input");
  if (tool_input == input.end()) return std::nullopt;
  return string_member(*tool_input, "command");
}

std::optional<nlohmann::json> format_hook_response(AgentKind kind, std::string_view command,
                                                   LineCoverage coverage) {
  std::string text(command);
  bool approvable = coverage == LineCoverage::EveryCommandRewritten;
  switch (kind) {
    case AgentKind::ClaudeCode:
      return nlohmann::json{
          {"hookSpecificOutput",
           {{"hookEventName", "PreToolUse"}, {"updatedInput", {{"command", text}}}}}};
    case AgentKind::Gemini:
      if (!approvable) return std::nullopt;
      return nlohmann::json{{"decision", "allow"}, {"tool_input", {{"command", text}}}};
    case AgentKind::Copilot:
      // Denies the command as proposed; the agent runs the rewritten one through its own
      // permission check.
      return nlohmann::json{{"permissionDecision", "deny"},
                            {"reason", "Use optimized command: " + text}};
    case AgentKind::Cursor:
      if (!approvable) return std::nullopt;
      return nlohmann::json{{"permission", "allow"}, {"updated_input", {{"command", text}}}};
    case AgentKind::Codex:
    case AgentKind::OpenCode: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vesk
