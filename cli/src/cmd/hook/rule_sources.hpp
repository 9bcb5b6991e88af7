#pragma once

// Where each agent reads the rules that decide whether a shell call runs unasked, in one
// table for the hook, `vesk init` and `vesk agents`: the files, the order their lists merge
// in, and the settings that restrict the others. An approval vesk sends is one given in the
// agent's name, so it comes only from rules the agent itself applies; a deny or ask rule
// seen anywhere near the call keeps the line as written, as asking costs nothing.
//
// Claude Code, highest first: managed settings (managed-settings.json, then each
// managed-settings.d/*.json drop-in), its command line (--settings, --allowedTools,
// --disallowedTools), the project's .claude/settings.local.json and .claude/settings.json
// (the project is the folder the session started in, not the one a call runs in), the
// repository top's .claude/settings.local.json for a session started in a subfolder or a
// linked worktree (the main checkout's), and the user's settings.json. Lists merge; deny
// beats ask beats allow. allowManagedPermissionRulesOnly (managed) drops every other allow
// rule; disableAllHooks (any file it reads) and allowManagedHooksOnly (managed) stop a
// user's hook; disableBypassPermissionsMode keeps bypassPermissions from running lines.
//
// Cursor CLI: the user's cli-config.json (in $XDG_CONFIG_HOME/cursor when that is set, else
// ~/.cursor) and each .cursor/cli.json from the repository top down to the workspace root.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/hook/claude_command_line.hpp"
#include "cmd/hook/permission_rules.hpp"

namespace vesk {

// Where a session stands: the folders it started in (Claude Code's project folder, Cursor's
// workspace roots; none when unknown) and the folder a call runs in.
struct SessionPlace {
  std::vector<std::filesystem::path> projects;
  std::optional<std::filesystem::path> cwd;
};

enum class SourceLevel {
  Managed,
  CommandLine,
  Local,    // the project's own file, not shared
  Project,
  User,
  Seen,     // a file the agent does not read for this session: its deny and ask rules count, never its allow rules
};

struct RuleSource {
  std::filesystem::path file;
  SourceLevel level;
};

// The files, highest first, each once.
std::vector<RuleSource> rule_sources(AgentKind agent, const AgentEnv& env, const SessionPlace& place);

// Claude Code's managed folder: /etc/claude-code; only on a machine that has none,
// VESK_CLAUDE_MANAGED_DIR (a machine image prepared elsewhere, and tests), which then can add
// rules but never hide an administrator's.
std::filesystem::path claude_managed_dir();
// The managed folder read: `system` wherever it exists, else `moved` when given.
std::filesystem::path managed_dir_read(const std::filesystem::path& system,
                                       const std::optional<std::filesystem::path>& moved);

// The rules of every source, allow rules only where they count, with what restricts them.
struct AgentRules {
  ShellPermissionRules rules;
  bool bypass_disabled = false;
  std::optional<std::string> hooks_off;  // why the agent runs no user hook, when it runs none
};

// Claude Code's rules for a session; `command_line` is its process's, when read (where it is
// not, the caller names it in `rules.unseen`). Cursor's likewise, without a command line.
AgentRules load_agent_rules(AgentKind agent, const SessionPlace& place,
                            const ClaudeCommandLine* command_line = nullptr);

// The rules for a session started in `project` whose calls run there.
ShellPermissionRules load_shell_rules(AgentKind agent, const std::filesystem::path& project);

}  // namespace vesk
