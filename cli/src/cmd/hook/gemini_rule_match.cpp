/*
 * Decides whether one Gemini policy rule might decide a shell call, answering yes whenever unsure.
 * rule_may_match_shell_call first matches toolName against the shell tool's two names with
 * wildcard_matches. It then tests each commandPrefix against the JSON-escaped command, and
 * commandRegex and argsPattern with std::regex against stable_arguments_text. A rule whose
 * patterns cannot be tested counts as matching, so callers can treat false as proof that the rule
 * leaves the call alone.
 */
#include "cmd/hook/gemini_rule_match.hpp"

#include <algorithm>
#include <regex>

#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/permission_rules.hpp"

namespace vesk {
using nlohmann::json;

namespace {

// Longer texts are not searched with a backtracking engine: the rule is taken to match.
constexpr std::size_t REGEX_TEXT_LIMIT = 4096;
constexpr std::string_view SHELL_TOOL_NAMES[] = {"run_shell_command", "ShellTool"};

const PolicyValue* field(const PolicyRuleFields& rule, std::string_view name) {
  auto it = rule.find(name);
  return it == rule.end() ? nullptr : &it->second;
}

bool names_shell_tool(const PolicyRuleFields& rule) {
  const PolicyValue* tool = field(rule, "toolName");
  if (tool == nullptr) return true;
  // With no string entries: an empty list names no tool, while any other value is taken to match.
  if (tool->strings.empty()) return !tool->other.empty() || !tool->is_list;
  return std::any_of(tool->strings.begin(), tool->strings.end(), [](const std::string& pattern) {
    return std::any_of(std::begin(SHELL_TOOL_NAMES), std::end(SHELL_TOOL_NAMES),
                       [&](std::string_view name) { return wildcard_matches(pattern, name); });
  });
}

// `"command":"<prefix>` followed by a blank, the string's end or an escaped quote; any
// escape or byte outside ASCII after the prefix counts as a match.
bool prefix_matches(std::string_view prefix, std::string_view command_body) {
  // Both prefix and command go through json_string_body, so they are compared in the same escaped
  // form.
  std::string wanted = json_string_body(prefix);
  if (!command_body.starts_with(wanted)) return false;
  if (command_body.size() == wanted.size()) return true;
  unsigned char next = static_cast<unsigned char>(command_body[wanted.size()]);
  // Examples with prefix git: "git" ends there and matches; "git status" has a blank next and
  // matches; "gitk" has 'k' next and does not. A backslash may begin an escaped quote, and a byte
  // above 0x7F may begin wide white space, so both count as matches.
  return next == ' ' || next == '\\' || next >= 0x80;
}

bool regex_may_match(const std::string& pattern, const std::string& text) {
  // A text too long to search and a pattern that fails to compile both answer true.
  if (text.size() > REGEX_TEXT_LIMIT) return true;
  try {
    return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

std::string stable_arguments_text(const json& arguments) {
  if (!arguments.is_object()) return arguments.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string text = "{";
  bool first = true;
  // Non-string keys cannot occur in JSON, so each key is dumped as a quoted string; the NUL bytes
  // around each pair let patterns find pair boundaries.
  for (const auto& [key, value] : arguments.items()) {  // nlohmann's objects are sorted by key
    if (!first) text += ',';
    first = false;
    text += '\0';
    text += json(key).dump(-1, ' ', false, json::error_handler_t::replace);
    text += ':';
    text += value.dump(-1, ' ', false, json::error_handler_t::replace);
    text += '\0';
  }
  return text + "}";
}

bool rule_may_match_shell_call(const PolicyRuleFields& rule, const json& arguments) {
  if (!names_shell_tool(rule)) return false;
  const PolicyValue* prefixes = field(rule, "commandPrefix");
  const PolicyValue* command_regex = field(rule, "commandRegex");
  const PolicyValue* args_pattern = field(rule, "argsPattern");
  // A shell rule with no pattern field decides every shell call.
  if (prefixes == nullptr && command_regex == nullptr && args_pattern == nullptr) return true;
  std::string command;
  // A missing or non-string command is matched as empty text.
  if (auto it = arguments.find("command"); it != arguments.end() && it->is_string()) command = it->get<std::string>();
  std::string body = json_string_body(command);
  if (prefixes != nullptr) {
    // An empty text is no prefix to Gemini: the rule then holds for every command.
    if (prefixes->strings.empty() || (!prefixes->is_list && prefixes->strings[0].empty())) return true;
    for (const std::string& prefix : prefixes->strings) {
      if (prefix_matches(prefix, body)) return true;
    }
  }
  // Every pattern field that is present is tested, not only the one gemini_rule_patterns would
  // choose, so a rule matches if any of them might.
  std::string text = stable_arguments_text(arguments);
  auto any_regex = [&](const PolicyValue* value, std::string_view lead) {
    if (value == nullptr) return false;
    // A pattern field with no strings, a shape this reader did not take, counts as matching.
    if (value->strings.empty()) return true;
    return std::any_of(value->strings.begin(), value->strings.end(),
                       [&](const std::string& pattern) { return regex_may_match(std::string(lead) + pattern, text); });
  };
  return any_regex(command_regex, "\"command\":\"") || any_regex(args_pattern, "");
}

}  // namespace vesk
