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
  // "allow", "ask", "deny"; or a settings key: allowManagedPermissionRulesOnly (true),
  // disableBypassPermissionsMode ("disable")
  const char* kind;
  const char* rule;
};

struct Row {
  const char* agent;   // "claude-code", "cursor"
  std::vector<Rule> rules;
  const char* start;   // where the session starts: "top", "subfolder", "worktree"
  const char* call;    // where the call runs: "start", "vendor" (vendor/pkg below the start)
  const char* command;
  const char* without_vesk;  // "unasked", "asked", "denied"
  const char* reply;         // "approved", "as written"
  const char* mode = "default";
  bool agent_seen = true;    // Claude Code's process among the hook's parents
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.agent << " [" << row.start << " -> " << row.call << "] " << row.command;
  for (const Rule& rule : row.rules) *out << " | " << rule.source << " " << rule.kind << " " << rule.rule;
}

class RuleSources : public ::testing::TestWithParam<Row> {
 protected:
  TempDir root_;
  fs::path repo_ = root_.path() / "repo";
  fs::path worktree_ = root_.path() / "wt";
  fs::path home_ = root_.path() / "home";

  void SetUp() override {
    // A repository with a linked worktree, as git lays them out.
    fs::create_directories(repo_ / ".git/worktrees/wt");
    testing::write_file(repo_ / ".git/worktrees/wt/commondir", "../..\n");
    fs::create_directories(worktree_);
    testing::write_file(worktree_ / ".git", "gitdir: " + (repo_ / ".git/worktrees/wt").string() + "\n");
    fs::create_directories(home_);
  }

  fs::path start(const Row& row) const {
    std::string_view start = row.start;
    return start == "top" ? repo_ : start == "subfolder" ? repo_ / "sub" : worktree_;
  }

  static void add(const fs::path& file, const Rule& rule) {
    nlohmann::json settings = nlohmann::json::object();
    if (fs::exists(file)) settings = nlohmann::json::parse(testing::slurp(file));
    std::string kind = rule.kind;
    if (kind == "allow" || kind == "ask" || kind == "deny") {
      settings["permissions"][kind].push_back(rule.rule);
    } else if (kind == "disableBypassPermissionsMode") {
      settings[kind] = "disable";
    } else {
      settings[kind] = true;
    }
    fs::create_directories(file.parent_path());
    testing::write_file(file, settings.dump());
  }

  std::string run(const Row& row) {
    fs::path session = start(row);
    fs::path call = std::string_view(row.call) == "vendor" ? session / "vendor/pkg" : session;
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
          nlohmann::json settings;
          settings["permissions"][kind].push_back(rule.rule);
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
                                {"cwd", call.string()}, {"workspace_roots", {session.string()}}};
    options.stdin_text = payload.dump();
    std::vector<std::string> vesk_args = {"rewrite", "--hook", "--agent", row.agent};
    // Seen: a stand-in Claude Code runs the hook; hidden: only shells stand above it.
    testing::AgentLaunch launch =
        testing::agent_launch(root_ / "agent", row.agent_seen ? "claude" : "sh", vesk_args, flags);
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
    // The agent's command line.
    {"claude-code", {{"flag", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"flag settings", "deny", "Bash(git log:*)"}}, "top", "start", "git log -3", "denied", "as written"},
    {"claude-code", {{"flag json", "ask", "Bash(git status)"}}, "top", "start", "git status", "asked", "as written"},
    {"claude-code", {{"flag", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "approved"},
    {"claude-code", {{"flag settings", "allow", "Bash(cargo test:*)"}}, "subfolder", "vendor", "cargo test", "unasked", "approved"},
    // A command line vesk cannot see: no approval, even for a read-only line.
    {"claude-code", {}, "top", "start", "git status", "unasked", "as written", "default", false},
    {"claude-code", {{"user", "allow", "Bash(cargo test:*)"}}, "top", "start", "cargo test", "unasked", "as written", "default", false},
    // Bypass mode turned off by the administrator.
    {"claude-code", {}, "top", "start", "cargo test", "unasked", "approved", "bypassPermissions"},
    {"claude-code", {{"managed", "disableBypassPermissionsMode", ""}}, "top",
     "start", "cargo test", "asked", "as written", "bypassPermissions"},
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
};

INSTANTIATE_TEST_SUITE_P(AgentsOwnTerms, RuleSources, ::testing::ValuesIn(ROWS));

}  // namespace
}  // namespace vesk
