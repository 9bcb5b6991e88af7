// Where the agent's rules are written decides whether vesk may approve in its name: for each
// source an agent reads (and some it does not), each kind of rule, where the session starts
// and where the call runs, the decision with vesk equals the decision without it. An
// approved rewrite runs unasked; a line left as written keeps the agent's own decision.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent_launcher.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct Rule {
  // Claude Code: "managed", "drop-in", "flag" (--allowedTools/--disallowedTools),
  // "flag settings" (--settings FILE), "flag json" (--settings JSON), "user", "project",
  // "local" (the session folder's), "top local" (the repository top's, or the main
  // checkout's), "vendor" (the folder the call runs in). Cursor: "user", "xdg",
  // "home under xdg" (~/.cursor while XDG_CONFIG_HOME is set), "top" (the repository top's),
  // "workspace", "vendor".
  const char* source;
  // "allow", "ask", "deny"; "allow after a BOM" (the file starts with a byte-order mark),
  // "allow beside a number" (the list also holds 42); or a settings key:
  // allowManagedPermissionRulesOnly (true), disableBypassPermissionsMode ("disable", top
  // level), permissions.disableBypassPermissionsMode ("disable", its documented place)
  const char* kind;
  const char* rule;
};

struct Row {
  const char* agent;   // "claude-code", "cursor"
  std::vector<Rule> rules;
  // Where the session starts: "top", "subfolder", "worktree", "linked subfolder" (a link to
  // the repository's subfolder, outside the repository). Cursor's second workspace root is
  // a folder of its own.
  const char* start;
  // Where the call runs: "start", "vendor" (vendor/pkg below the start), "second root".
  const char* call;
  const char* command;
  const char* without_vesk;  // "unasked", "asked", "denied"
  const char* reply;         // "approved", "as written"
  const char* mode = "default";
  // The process that runs the hook: "claude" (Claude Code), "claude.exe" (the native binary
  // started by its file name), "node wrapper" (claude under the npm package's node wrapper),
  // "sh" (only shells above the hook).
  const char* process = "claude";
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.agent << " [" << row.start << " -> " << row.call << "] " << row.command;
  if (std::string_view(row.process) != "claude") *out << " (under " << row.process << ")";
  for (const Rule& rule : row.rules) *out << " | " << rule.source << " " << rule.kind << " " << rule.rule;
}

class RuleSources : public ::testing::TestWithParam<Row> {
 protected:
  testing::TempDir root_;
  fs::path repo_ = root_.path() / "repo";
  fs::path worktree_ = root_.path() / "wt";
  fs::path home_ = root_.path() / "home";
  fs::path second_root_ = root_.path() / "second";

  void SetUp() override {
    // A repository with a linked worktree, as git lays them out.
    fs::create_directories(repo_ / ".git/worktrees/wt");
    testing::write_file(repo_ / ".git/worktrees/wt/commondir", "../..\n");
    fs::create_directories(worktree_);
    testing::write_file(worktree_ / ".git", "gitdir: " + (repo_ / ".git/worktrees/wt").string() + "\n");
    fs::create_directories(home_);
    fs::create_directories(repo_ / "sub");
    fs::create_directories(second_root_);
    fs::create_directory_symlink(repo_ / "sub", root_.path() / "link");
  }

  fs::path start(const Row& row) const {
    std::string_view start = row.start;
    return start == "top"                ? repo_
           : start == "subfolder"        ? repo_ / "sub"
           : start == "linked subfolder" ? root_.path() / "link"
                                         : worktree_;
  }

  // The rule written into `settings`; true when the file is to start with a byte-order mark.
  static bool put(nlohmann::json& settings, const Rule& rule) {
    std::string kind = rule.kind;
    bool bom = kind == "allow after a BOM";
    if (kind == "allow" || kind == "ask" || kind == "deny" || bom) {
      settings["permissions"][bom ? "allow" : kind].push_back(rule.rule);
    } else if (kind == "allow beside a number") {
      settings["permissions"]["allow"].push_back(rule.rule);
      settings["permissions"]["allow"].push_back(42);
    } else if (kind == "disableBypassPermissionsMode") {
      settings[kind] = "disable";
    } else if (kind == "permissions.disableBypassPermissionsMode") {
      settings["permissions"]["disableBypassPermissionsMode"] = "disable";
    } else {
      settings[kind] = true;
    }
    return bom;
  }

  static void add(const fs::path& file, const Rule& rule) {
    nlohmann::json settings = nlohmann::json::object();
    if (fs::exists(file)) {
      std::string text = testing::slurp(file);
      if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
      settings = nlohmann::json::parse(text);
    }
    bool bom = put(settings, rule);
    fs::create_directories(file.parent_path());
    testing::write_file(file, (bom ? "\xEF\xBB\xBF" : "") + settings.dump());
  }

  std::string run(const Row& row) {
    fs::path session = start(row);
    std::string_view where = row.call;
    fs::path call = where == "vendor" ? session / "vendor/pkg" : where == "second root" ? second_root_ : session;
    fs::create_directories(call);
    bool claude = std::string_view(row.agent) == "claude-code";
    std::vector<std::string> flags;
    for (const Rule& rule : row.rules) {
      std::string source = rule.source;
      std::string kind = rule.kind;
      fs::path file;
      if (claude) {
        if (source == "flag") {
          flags.push_back(kind == "allow" ? "--allowedTools" : "--disallowedTools");
          flags.push_back(rule.rule);
          continue;
        }
        if (source == "flag json") {
          nlohmann::json settings = nlohmann::json::object();
          put(settings, rule);
          flags.insert(flags.end(), {"--settings", settings.dump()});
          continue;
        }
        file = source == "managed"         ? root_ / "managed/managed-settings.json"
               : source == "drop-in"       ? root_ / "managed/managed-settings.d/10-security.json"
               : source == "flag settings" ? root_ / "flag-settings.json"
               : source == "user"          ? home_ / ".claude/settings.json"
               : source == "project"       ? session / ".claude/settings.json"
               : source == "local"         ? session / ".claude/settings.local.json"
               : source == "top local"     ? repo_ / ".claude/settings.local.json"
                                           : call / ".claude/settings.json";
        if (source == "flag settings" && std::ranges::find(flags, file.string()) == flags.end()) {
          flags.insert(flags.end(), {"--settings", file.string()});
        }
      } else {
        file = source == "user"            ? home_ / ".cursor/cli-config.json"
               : source == "xdg"           ? root_ / "xdg/cursor/cli-config.json"
               : source == "home under xdg" ? home_ / ".cursor/cli-config.json"
               : source == "top"           ? repo_ / ".cursor/cli.json"
               : source == "workspace"     ? session / ".cursor/cli.json"
               : source == "second root"   ? second_root_ / ".cursor/cli.json"
                                           : call / ".cursor/cli.json";
      }
      add(file, rule);
    }
    bool xdg = std::any_of(row.rules.begin(), row.rules.end(), [](const Rule& rule) {
      return std::string_view(rule.source) == "xdg" || std::string_view(rule.source) == "home under xdg";
    });
    testing::RunOptions options = testing::with_env({
        {"HOME", home_.string()},
        {"CLAUDE_CONFIG_DIR", (home_ / ".claude").string()},
        {"CLAUDE_PROJECT_DIR", session.string()},
        {"VESK_CLAUDE_MANAGED_DIR", (root_ / "managed").string()},
        {"XDG_CONFIG_HOME", xdg ? (root_ / "xdg").string() : ""},
        {"VESK_CACHE_DIR", (root_ / "cache").string()},
        {"PATH", fs::path(VESK_BINARY).parent_path().string() + ":/usr/bin:/bin"},
    });
    nlohmann::json input{{"command", row.command}};
    nlohmann::json payload =
        claude ? nlohmann::json{{"tool_name", "Bash"}, {"tool_input", input}, {"cwd", call.string()},
                                {"permission_mode", row.mode}}
               : nlohmann::json{{"hook_event_name", "preToolUse"}, {"tool_name", "Shell"}, {"tool_input", input},
                                {"cwd", call.string()},
                                {"workspace_roots", {session.string(), second_root_.string()}}};
    options.stdin_text = payload.dump();
    std::vector<std::string> vesk_args = {"rewrite", "--hook", "--agent", row.agent};
    // A stand-in Claude Code runs the hook (under a stand-in node for the npm wrapper), or
    // only shells stand above it.
    std::string_view process = row.process;
    testing::AgentLaunch launch =
        testing::agent_launch(root_ / "agent", process == "node wrapper" ? "claude" : process, vesk_args, flags);
    if (process == "node wrapper") {
      std::string line = testing::launcher_quoted(launch.program);
      for (const std::string& arg : launch.args) line += " " + testing::launcher_quoted(arg);
      testing::AgentLaunch node = testing::agent_launch(root_ / "agent", "node", {});
      std::string wrapper = (root_.path() / "lib/node_modules/@anthropic-ai/claude-code/cli-wrapper.cjs").string();
      launch.program = node.program;
      launch.args = {"-c", line + "; exit 0", "node", wrapper};
    }
    options.program = launch.program;
    testing::RunResult result = testing::run_vesk(launch.args, options);
    EXPECT_EQ(result.status, 0);
    return result.out;
  }
};

TEST_P(RuleSources, TheDecisionWithVeskIsTheDecisionWithoutIt) {
  const Row& row = GetParam();
  std::string out = run(row);
  std::string reply = "as written";
  std::string with_vesk = row.without_vesk;  // a line left as written keeps the agent's decision
  if (!out.empty()) {
    std::string text = nlohmann::json::parse(out).dump();
    ASSERT_NE(text.find("\"allow\""), std::string::npos) << out;  // a rewrite goes out approved or not at all
    reply = "approved";
    with_vesk = "unasked";
  }
  EXPECT_EQ(with_vesk, row.without_vesk);
  EXPECT_EQ(reply, row.reply);
}

const Row ROWS[] = {
    // Allow rules count only where the agent reads them: a vendored folder's settings grant nothing.
    {"claude-code", {{"vendor", "allow", "Bash(npm install:*)"}}, "top", "vendor", "npm install left-pad", "asked", "as written"},
    {"claude-code", {{"vendor", "allow", "Bash(curl:*)"}}, "top", "vendor", "curl -s https://example.com", "asked", "as written"},
    {"claude-code", {{"vendor", "allow", "Bash(pip install:*)"}}, "subfolder", "vendor", "pip install requests", "asked", "as written"},
    {"claude-code", {{"project", "allow", "Bash(npm install:*)"}}, "top", "vendor", "npm install left-pad", "unasked", "approved"},
    {"claude-code", {{"project", "allow", "Bash(npm install:*)"}}, "top", "start", "npm install left-pad", "unasked", "approved"},
    // ... while a deny or ask rule seen anywhere keeps the line as written.
    {"claude-code", {{"vendor", "deny", "Bash(git log:*)"}}, "top", "vendor", "git log -3", "unasked", "as written"},
    {"claude-code", {{"vendor", "ask", "Bash(ls:*)"}}, "worktree", "vendor", "ls -la", "unasked", "as written"},
    // Managed settings and their drop-ins.
    {"claude-code", {{"managed", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"drop-in", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"drop-in", "ask", "Bash(git status)"}}, "subfolder", "start", "git status", "asked", "as written"},
    {"claude-code", {{"drop-in", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "approved"},
    // allowManagedPermissionRulesOnly: the user's and the project's allow rules count for nothing.
    {"claude-code", {{"managed", "allowManagedPermissionRulesOnly", ""}, {"user", "allow", "Bash(pytest:*)"}}, "top", "start",
     "pytest -q", "asked", "as written"},
    {"claude-code", {{"drop-in", "allowManagedPermissionRulesOnly", ""}, {"project", "allow", "Bash(curl:*)"}}, "top", "start",
     "curl -s https://example.com", "asked", "as written"},
    {"claude-code", {{"managed", "allowManagedPermissionRulesOnly", ""}, {"local", "allow", "Bash(npm install:*)"}}, "top",
     "start", "npm install", "asked", "as written"},
    {"claude-code", {{"managed", "allowManagedPermissionRulesOnly", ""}, {"flag", "allow", "Bash(cargo test:*)"}}, "top",
     "start", "cargo test", "asked", "as written"},
    {"claude-code", {{"managed", "allowManagedPermissionRulesOnly", ""}, {"managed", "allow", "Bash(pytest:*)"}}, "top",
     "start", "pytest -q", "unasked", "approved"},
    {"claude-code", {{"user", "allowManagedPermissionRulesOnly", ""}, {"user", "allow", "Bash(pytest:*)"}}, "top", "start",
     "pytest -q", "unasked", "approved"},  // a managed key only where the administrator sets it
    // The repository top's local file, for a session started in a subfolder or a linked worktree.
    {"claude-code", {{"top local", "deny", "Bash(git log:*)"}}, "subfolder", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"top local", "ask", "Bash(ls:*)"}}, "subfolder", "start", "ls -la", "asked", "as written"},
    {"claude-code", {{"top local", "deny", "Bash(git log:*)"}}, "worktree", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"top local", "ask", "Bash(ls:*)"}}, "worktree", "vendor", "ls -la", "asked", "as written"},
    {"claude-code", {{"top local", "allow", "Bash(cargo test:*)"}}, "subfolder", "start", "cargo test", "unasked", "approved"},
    {"claude-code", {{"top local", "allow", "Bash(cargo test:*)"}}, "worktree", "start", "cargo test", "unasked", "approved"},
    {"claude-code", {{"local", "allow", "Bash(cargo test:*)"}}, "subfolder", "start", "cargo test", "unasked", "approved"},
    // A project folder reached through a link is climbed from where the link leads.
    {"claude-code", {{"top local", "deny", "Bash(git log:*)"}}, "linked subfolder", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"top local", "ask", "Bash(git status)"}}, "linked subfolder", "start", "git status", "asked", "as written"},
    {"claude-code", {{"top local", "allow", "Bash(cargo test:*)"}}, "linked subfolder", "start", "cargo test", "unasked",
     "approved"},
    // The agent's command line.
    {"claude-code", {{"flag", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"flag settings", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"flag json", "ask", "Bash(git status)"}}, "top", "start", "git status", "asked", "as written"},
    {"claude-code", {{"flag", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "approved"},
    {"claude-code", {{"flag settings", "allow", "Bash(cargo test:*)"}}, "subfolder", "vendor", "cargo test", "unasked", "approved"},
    // A command line vesk cannot see: no approval, even for a read-only line.
    {"claude-code", {}, "top", "start", "git status", "unasked", "as written", "default", "sh"},
    {"claude-code", {{"user", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "as written", "default", "sh"},
    // The native binary under the npm package's node wrapper, or started by its file name:
    // its command line is read.
    {"claude-code", {}, "top", "start", "git status", "unasked", "approved", "default", "node wrapper"},
    {"claude-code", {{"flag", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written", "default",
     "node wrapper"},
    {"claude-code", {{"flag", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "approved", "default",
     "node wrapper"},
    {"claude-code", {}, "top", "start", "git status", "unasked", "approved", "default", "claude.exe"},
    {"claude-code", {{"flag", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written", "default",
     "claude.exe"},
    // A file or flag whose reading by Claude Code is not known approves nothing, and its deny
    // rules still count.
    {"claude-code", {{"user", "allow after a BOM", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "as written"},
    {"claude-code", {{"project", "allow beside a number", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked",
     "as written"},
    {"claude-code", {{"project", "allow beside a number", "Bash(cargo test:*)"}, {"project", "deny", "Bash(git log:*)"}}, "top",
     "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"flag json", "allow", "Bash(cargo test:*)"}, {"flag json", "allow", "Bash(pytest:*)"}}, "top", "start",
     "cargo test", "unasked", "as written"},
    {"claude-code", {{"flag json", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "approved"},
    {"cursor", {{"user", "allow after a BOM", "Shell(cargo)"}}, "top", "start", "cargo test", "unasked", "as written"},
    {"cursor", {{"workspace", "allow beside a number", "Shell(cargo)"}}, "top", "start", "cargo test", "unasked", "as written"},
    // Bypass mode turned off by the administrator.
    {"claude-code", {}, "top", "start", "cargo test", "unasked", "approved", "bypassPermissions"},
    {"claude-code", {{"managed", "disableBypassPermissionsMode", ""}}, "top",
     "start", "cargo test", "asked", "as written", "bypassPermissions"},
    {"claude-code", {{"managed", "permissions.disableBypassPermissionsMode", ""}}, "top", "start", "npm install lodash",
     "asked", "as written", "bypassPermissions"},
    {"claude-code", {{"user", "permissions.disableBypassPermissionsMode", ""}}, "subfolder", "start", "npm install lodash",
     "asked", "as written", "bypassPermissions"},
    {"claude-code", {{"flag json", "permissions.disableBypassPermissionsMode", ""}}, "top", "start", "cargo test", "asked",
     "as written", "bypassPermissions"},
    // Quoted, escaped or commented program words are not the plain read-only words.
    {"claude-code", {}, "top", "start", "'git' status", "asked", "as written"},
    {"claude-code", {}, "top", "start", R"("git" "status")", "asked", "as written"},
    {"claude-code", {}, "top", "start", R"(\git status)", "asked", "as written"},
    {"claude-code", {}, "top", "start", "g''it status", "asked", "as written"},
    {"claude-code", {}, "top", "start", "git 'log' -3", "asked", "as written"},
    {"claude-code", {}, "top", "start", "git status #; rm -rf x", "asked", "as written"},
    {"claude-code", {}, "top", "start", "git status", "unasked", "approved"},
    {"cursor", {{"user", "allow", "Shell(git)"}}, "top", "start", R"("git" "status")", "asked", "as written"},
    {"cursor", {{"user", "allow", "Shell(git)"}}, "top", "start", "git status #; rm -rf x", "unasked", "as written"},
    // Cursor: the user's file under XDG_CONFIG_HOME, and each .cursor/cli.json from the
    // repository top down to the workspace root.
    {"cursor", {{"workspace", "allow", "Shell(curl)"}, {"xdg", "deny", "Shell(curl)"}}, "top", "start", "curl -s https://x",
     "denied", "as written"},
    {"cursor", {{"workspace", "allow", "Shell(git)"}, {"top", "deny", "Shell(git log)"}}, "subfolder", "start", "git log -3",
     "denied", "as written"},
    {"cursor", {{"xdg", "allow", "Shell(cargo)"}}, "top", "start", "cargo test", "unasked", "approved"},
    {"cursor", {{"home under xdg", "allow", "Shell(cargo)"}}, "top", "start", "cargo test", "asked", "as written"},
    {"cursor", {{"user", "allow", "Shell(cargo)"}}, "subfolder", "vendor", "cargo test", "unasked", "approved"},
    {"cursor", {{"top", "allow", "Shell(cargo)"}}, "subfolder", "start", "cargo test", "unasked", "approved"},
    {"cursor", {{"vendor", "allow", "Shell(cargo)"}}, "top", "vendor", "cargo test", "asked", "as written"},
    {"cursor", {{"user", "allow", "Shell(cargo)"}, {"vendor", "deny", "Shell(cargo)"}}, "top", "vendor", "cargo test", "unasked",
     "as written"},
    // Two workspace roots: a call takes the rules of its own root's chain only.
    {"cursor", {{"second root", "allow", "Shell(cargo)"}}, "top", "start", "cargo test", "asked", "as written"},
    {"cursor", {{"second root", "allow", "Shell(cargo)"}}, "subfolder", "vendor", "cargo test", "asked", "as written"},
    {"cursor", {{"second root", "allow", "Shell(cargo)"}}, "top", "second root", "cargo test", "unasked", "approved"},
    {"cursor", {{"workspace", "allow", "Shell(cargo)"}}, "top", "second root", "cargo test", "asked", "as written"},
    {"cursor", {{"second root", "deny", "Shell(git log)"}, {"user", "allow", "Shell(git)"}}, "top", "start", "git log -3",
     "unasked", "as written"},
};

INSTANTIATE_TEST_SUITE_P(AgentsOwnTerms, RuleSources, ::testing::ValuesIn(ROWS));

}  // namespace
}  // namespace vesk
