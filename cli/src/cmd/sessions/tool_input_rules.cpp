/*
 * Maps a tool call to a ToolInput by finding its name in an agent's rule table and taking the
 * rule's string member from the arguments.
 */
#include "cmd/sessions/tool_input_rules.hpp"

namespace vesk {

const ToolNameRule* find_tool_rule(ToolNameRules rules, std::string_view name) {
  // A linear scan, so with duplicate names the first rule wins.
  for (const ToolNameRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

std::string json_string_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

ToolInput tool_input_from_json(ToolNameRules rules, std::string_view name,
                               const nlohmann::json& args) {
  const ToolNameRule* rule = find_tool_rule(rules, name);
  if (rule == nullptr) {
    return ToolInput{.kind = ToolInputKind::Other, .text = std::string(name), .other_input = args};
  }
  std::string_view member = rule->member;
  // The fallback applies only to an object that lacks `member`; non-object arguments give empty
  // text.
  if (!rule->fallback_member.empty() && args.is_object() && !args.contains(member)) {
    member = rule->fallback_member;
  }
  return ToolInput{.kind = rule->kind, .text = json_string_member(args, member), .other_input = {}};
}

}  // namespace vesk
