#pragma once

// The permission flags of a Claude Code command line: rules and a mode given there apply to
// the whole session, above the project's and the user's settings files.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct ClaudeCommandLine {
  std::vector<std::string> allowed_tools;     // --allowedTools, rules as in settings ("Bash(git log:*)")
  std::vector<std::string> disallowed_tools;  // --disallowedTools
  std::vector<std::string> settings;          // --settings: a file's path or JSON text, in order
  std::optional<std::string> permission_mode; // --permission-mode, or bypassPermissions for --dangerously-skip-permissions
  // --setting-sources: the only settings files read besides the managed ones ("user",
  // "project", "local"); none when the flag is absent and every source is read.
  std::optional<std::vector<std::string>> setting_sources;
  std::filesystem::path folder{};  // where the agent started: relative --settings files are read from there
};

// The flags of `argv` (the program first); other words and options are passed over, and
// nothing after "--" is read.
ClaudeCommandLine read_claude_command_line(std::span<const std::string> argv);

// The rules of one --allowedTools or --disallowedTools value, split at commas and blanks
// outside parentheses: "Bash(git log:*),Edit Read" gives three.
std::vector<std::string> split_tool_rules(std::string_view value);

}  // namespace vesk
