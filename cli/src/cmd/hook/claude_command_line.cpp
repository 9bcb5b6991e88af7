/*
 * Reads Claude Code's permission flags from a process's argument words into a ClaudeCommandLine.
 * read_claude_command_line walks the words after the program name, splits "--name=value" with
 * split_flag, and stops at "--". Tool rule lists pass through split_tool_rules, which cuts only
 * outside parentheses. --setting-sources passes through split_list, which cuts at commas and trims
 * spaces. Repeated flags add to the rule and settings lists, while the mode and the sources keep
 * the last value given.
 */
#include "cmd/hook/claude_command_line.hpp"

#include <algorithm>
#include <array>

namespace vesk {
namespace {

struct NamedFlag {
  std::string_view long_name;
  std::string_view kebab_name;
};

constexpr NamedFlag ALLOWED{"--allowedTools", "--allowed-tools"};
constexpr NamedFlag DISALLOWED{"--disallowedTools", "--disallowed-tools"};

// The flag's name and its "=value" part, if any.
std::pair<std::string_view, std::optional<std::string_view>> split_flag(std::string_view arg) {
  std::size_t equals = arg.find('=');
  // A word that lacks the leading "--" or an "=" comes back whole as the name, so "-x=1" is never
  // split.
  if (!arg.starts_with("--") || equals == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

bool is(const NamedFlag& flag, std::string_view name) { return name == flag.long_name || name == flag.kebab_name; }

std::vector<std::string> split_list(std::string_view value, char separator) {
  std::vector<std::string> items;
  while (!value.empty()) {
    std::size_t at = value.find(separator);
    std::string_view item = value.substr(0, at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // Items left empty after trimming are dropped, so "user,,project" gives two sources.
    if (!item.empty()) items.emplace_back(item);
    if (at == std::string_view::npos) break;
    value.remove_prefix(at + 1);
  }
  return items;
}

}  // namespace

std::vector<std::string> split_tool_rules(std::string_view value) {
  std::vector<std::string> rules;
  std::string current;
  int depth = 0;
  // finish skips empty pieces, so runs of separators such as ", " add no empty rule.
  auto finish = [&] {
    if (!current.empty()) rules.push_back(std::move(current));
    current.clear();
  };
  for (char c : value) {
    if (c == '(') ++depth;
    // Depth never drops below zero, so a stray ")" is kept as text: "a),b" gives "a)" and "b".
    if (c == ')' && depth > 0) --depth;
    if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n')) {
      finish();
      continue;
    }
    current += c;
  }
  finish();
  return rules;
}

ClaudeCommandLine read_claude_command_line(std::span<const std::string> argv) {
  ClaudeCommandLine line;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    auto [name, inline_value] = split_flag(arg);
    // A flag's one value: after "=", else the next word whatever it starts with.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return std::string(*inline_value);
      // Taking the next word advances i, so the loop does not read that word again as a flag.
      if (i + 1 < argv.size()) return argv[++i];
      return std::nullopt;
    };
    if (is(ALLOWED, name) || is(DISALLOWED, name)) {
      std::vector<std::string>& into = is(ALLOWED, name) ? line.allowed_tools : line.disallowed_tools;
      auto add = [&](std::string_view text) {
        for (std::string& rule : split_tool_rules(text)) into.push_back(std::move(rule));
      };
      if (inline_value) add(*inline_value);
      // The list runs on to the next word that starts an option.
      while (i + 1 < argv.size() && !argv[i + 1].starts_with('-')) add(argv[++i]);
    } else if (name == "--settings") {
      if (std::optional<std::string> given = value()) line.settings.push_back(std::move(*given));
    } else if (name == "--permission-mode") {
      if (std::optional<std::string> given = value()) line.permission_mode = std::move(*given);
    } else if (name == "--dangerously-skip-permissions") {
      line.permission_mode = "bypassPermissions";
    } else if (name == "--setting-sources") {
      if (std::optional<std::string> given = value()) line.setting_sources = split_list(*given, ',');
    }
  }
  return line;
}

}  // namespace vesk
