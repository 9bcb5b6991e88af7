#pragma once

// The agent's own permission rules for shell commands, read from its settings files. A
// rewritten line starts with "vesk", so the agent's rules no longer match it: the hook asks
// them about the original line instead, and answers with the outcome they give.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"

namespace vesk {

// "*" for any run of characters, everything else literal.
bool wildcard_matches(std::string_view pattern, std::string_view text);

// Patterns of shell-command rules, as written inside the agent's rule ("git diff:*",
// "npm run *", "ls"); "*" stands for a rule that covers every command.
struct ShellPermissionRules {
  std::vector<std::string> deny;
  std::vector<std::string> ask;
  std::vector<std::string> allow;
  // Settings files that are there but that vesk cannot read as the agent reads them (not
  // JSON, comments where the agent takes none, unreadable, too large): the rules they may
  // hold are unknown, so no line can be judged.
  std::vector<std::filesystem::path> unreadable{};
  // Sources the agent applies that vesk knows of and cannot read (its command line, policy
  // delivered from elsewhere), each one clause: the rules they may hold are unknown too.
  std::vector<std::string> unseen{};
};

enum class PermissionOutcome {
  Deny,     // a deny rule matches some command of the line
  Ask,      // an ask rule matches some command of the line
  Allow,    // every command of the line is allowed without asking
  Prompt,   // no rule decides: the agent asks as usual
};

// One pattern against one command: exact text, "PREFIX:*" (the words PREFIX, alone or
// followed by more), and "*" anywhere for any run of characters; a blank before "*" ends a
// word ("ls *" takes "ls -la" and "ls", not "lsof").
bool shell_rule_matches(std::string_view pattern, std::string_view command);

// The commands of a line, split at unquoted "&&", "||", ";", "|", "&" and line ends, blanks
// trimmed. Quotes and backslashes keep operators inside one command.
std::vector<std::string> line_commands(std::string_view line);

// Deny and ask rules count when they match any command of the line (or the whole line);
// allow only when every command of the line is matched by one.
PermissionOutcome judge_line(const ShellPermissionRules& rules, std::string_view line);

// The pattern of a Claude Code rule for its shell tool: "Bash" gives "*", "Bash(P)" gives P;
// none for rules of other tools.
std::optional<std::string> claude_shell_pattern(std::string_view rule);

// The pattern of a Gemini CLI rule for its shell tool: "run_shell_command" (also "ShellTool")
// gives "*", "run_shell_command(P)" the prefix P.
std::optional<std::string> gemini_shell_pattern(std::string_view rule);

// The pattern of a Cursor CLI rule: "Shell(P)" gives the prefix P.
std::optional<std::string> cursor_shell_pattern(std::string_view rule);

// Gemini CLI: system defaults, system (each where its variable moves it), user (in
// GEMINI_CLI_HOME when set) and project settings.
std::vector<std::filesystem::path> gemini_settings_files(const std::filesystem::path& project);

// The folders whose project settings hold rules for a hook call: the agent's project folder
// (its variable, else Cursor's workspace roots), else the nearest folder holding ".git" at or
// above `cwd`; then `cwd` itself. Each once, in that order.
std::vector<std::filesystem::path> rule_folders(
    const std::optional<std::filesystem::path>& project_variable,
    std::span<const std::filesystem::path> workspace_roots,
    const std::optional<std::filesystem::path>& cwd);

// Whether the agent reads comments in its JSON settings files: Gemini CLI strips them;
// Claude Code reads strict JSON, and a file with comments is one it does not read; Cursor
// and Copilot CLI are taken to read strict JSON as well.
JsonComments agent_json_comments(AgentKind agent);

// Whether Claude Code's or Cursor's "permissions" lists are of the documented shape: an
// object of arrays of strings (or none at all).
bool permission_lists_known(const nlohmann::json& settings);

// The agent's settings file as it reads it: none for a missing or empty file; one that is
// there but cannot be read as the agent reads it is added to `unreadable`. A Claude Code or
// Cursor file whose reading is not known (a byte-order mark, lists of another shape) is
// returned and added to `unreadable` as well, so its deny and ask rules still count.
std::optional<nlohmann::json> read_agent_settings(AgentKind agent, const std::filesystem::path& file,
                                                  std::vector<std::filesystem::path>& unreadable);

// The shell rules of one settings object of the agent, added to `rules`; allow rules only
// where `with_allow`.
void add_settings_rules(AgentKind agent, const nlohmann::json& settings, ShellPermissionRules& rules,
                        bool with_allow = true);

// Gemini CLI's shell rules from its settings files: the system's and the user's, and each
// project folder's. (Claude Code's and Cursor's come from `load_agent_rules`.)
ShellPermissionRules load_gemini_shell_rules(std::span<const std::filesystem::path> projects);

}  // namespace vesk
