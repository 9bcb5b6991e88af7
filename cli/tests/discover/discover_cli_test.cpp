// vesk discover as agents' users run it: over a store of each agent holding the same calls,
// the text and JSON reports are the same; options, empty stores and the safety of what a
// transcript puts on the terminal.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixed_clock.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"
#include "util/sqlite.hpp"

namespace vesk {
namespace {

using testing::fixture_text;
using testing::put_file;
using testing::run_vesk;
using testing::with_env;
using ::testing::HasSubstr;
using ::testing::Not;

using Env = std::vector<std::pair<std::string, std::string>>;

void run_sql(const std::filesystem::path& db_path, const std::string& sql) {
  auto db = sqlite::Connection::open(db_path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->execute_batch(sql).has_value()) << sql;
}

std::string cursor_store_sql(const std::string& composer_value) {
  std::string quoted = "'";
  for (char c : composer_value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return "CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
         "INSERT INTO cursorDiskKV VALUES ('composer.d1', " + quoted + "');";
}

// A home holding one agent's store with the discover fixture; the store is named through the
// agent's variable, and HOME keeps every other agent's default location empty.
Env store_for(const std::string& agent, const testing::TempDir& home) {
  // The fixtures' calls are of 2025; "now" is fixed, and the runs below reach back far enough.
  Env env{{"HOME", home.path().string()}, {"VESK_NOW", testing::FIXED_NOW_TEXT}};
  const std::filesystem::path& root = home.path();
  if (agent == "claude-code") {
    put_file(root, "projects/repo/d1.jsonl", fixture_text("claude/discover.jsonl"));
    env.emplace_back("VESK_PROJECTS_DIR", (root / "projects").string());
  } else if (agent == "codex") {
    put_file(root, "codex/2025/09/01/rollout-2025-09-01T10-00-00-discover.jsonl",
             fixture_text("codex/rollout-2025-09-01T10-00-00-discover.jsonl"));
    env.emplace_back("VESK_CODEX_SESSIONS_DIR", (root / "codex").string());
  } else if (agent == "copilot") {
    put_file(root, "copilot/d1.jsonl", fixture_text("copilot/discover.jsonl"));
    env.emplace_back("VESK_COPILOT_DIR", (root / "copilot").string());
  } else if (agent == "gemini") {
    put_file(root, "gemini/d1.jsonl", fixture_text("gemini/discover.jsonl"));
    env.emplace_back("VESK_GEMINI_DIR", (root / "gemini").string());
  } else if (agent == "cursor") {
    std::string value = fixture_text("cursor/discover-composer.json");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    run_sql(root / "state.vscdb", cursor_store_sql(value));
    env.emplace_back("VESK_CURSOR_DB_PATH", (root / "state.vscdb").string());
  } else if (agent == "opencode") {
    std::filesystem::create_directories(root / "oc");
    run_sql(root / "oc" / "opencode.db",
            fixture_text("opencode/schema.sql") + fixture_text("opencode/discover.sql"));
    env.emplace_back("VESK_OPENCODE_DIR", (root / "oc").string());
  }
  return env;
}

// The hook leaves "git worktree list" and "make build" as written: they are not rewritable;
// the user's rules let the others run unasked, so the hook rewrites them.
// No analytics store exists here, so no savings are estimated, and the kinds are named.
const char* const EXPECTED_TEXT = R"(vesk discover -- optimization opportunities

Sessions scanned: found 9 tool invocations

Code Reads: 2 total (1 code, 1 other)
  Tokens consumed: 14

  Top files by token count:
    /repo/src/app.rs (10 tokens)

Commands: 6 total (4 rewritable)

  Rewritable commands:
    git status -> vesk git status
    cargo test && -> vesk test --run cargo && vesk git status
    curl -H "Authorization: -> vesk infra --run curl -H "Authorization: Bearer ***" https://api.github.com/user
    git log --grep -> vesk git log --grep \x1b[2J

  No measured reduction yet for: test, git, infra (no estimate made for them)

hint: run `vesk init` to install the PreToolUse hook for automatic optimization
)";

// With "--debug": the non-rewritable prefixes; escapes stay JSON escapes.
const char* const EXPECTED_JSON = R"({
  "code_reads": {
    "code": 1,
    "top_files": [
      {
        "path": "/repo/src/app.rs",
        "tokens": 10
      }
    ],
    "total": 2,
    "total_tokens": 14
  },
  "commands": {
    "allow_rule_prefixes": [],
    "estimated_savings_tokens": 0,
    "measured_output_tokens": 0,
    "needs_allow_rule": 0,
    "non_rewritable_commands": [
      {
        "count": 1,
        "prefix": "git worktree list"
      },
      {
        "count": 1,
        "prefix": "make build"
      }
    ],
    "non_rewritable_left_out": 0,
    "rewritable": 4,
    "rewrites": [
      {
        "count": 1,
        "original": "git status",
        "target": "vesk git status"
      },
      {
        "count": 1,
        "original": "cargo test && git status",
        "target": "vesk test --run cargo && vesk git status"
      },
      {
        "count": 1,
        "original": "curl -H \"Authorization: Bearer ***\" https://api.github.com/user",
        "target": "vesk infra --run curl -H \"Authorization: Bearer ***\" https://api.github.com/user"
      },
      {
        "count": 1,
        "original": "git log --grep \u001b[2J",
        "target": "vesk git log --grep \u001b[2J"
      }
    ],
    "rewrites_left_out": 0,
    "total": 6,
    "unmeasured_kinds": [
      "test",
      "git",
      "infra"
    ]
  },
  "total_invocations": 9,
  "version": 1
}
)";

// The user's own rules let the fixture's commands run unasked: Claude Code's allow the two
// it would ask about (git status and git log are read-only to it), Cursor's all of them.
void allow_the_fixture_commands(const std::string& agent, const testing::TempDir& home) {
  if (agent == "claude-code") {
    put_file(home.path(), ".claude/settings.json",
             R"json({"permissions": {"allow": ["Bash(cargo test:*)", "Bash(curl:*)"]}})json");
  } else if (agent == "cursor") {
    put_file(home.path(), ".cursor/cli-config.json",
             R"json({"permissions": {"allow": ["Shell(cargo test)", "Shell(curl)", "Shell(git status)", "Shell(git log)"]}})json");
  }
}

class DiscoverEachAgent : public ::testing::TestWithParam<std::string> {};

// Where the agent's hook rewrites under the user's rules, its calls are reported alike; the
// hooks of Codex, Copilot CLI, OpenCode (and Gemini CLI without vesk's policy file) leave
// every line as written, so nothing is rewritable there.
TEST_P(DiscoverEachAgent, ReportsTheSameCallsAlike) {
  testing::TempDir home;
  Env env = store_for(GetParam(), home);
  allow_the_fixture_commands(GetParam(), home);
  bool hook_rewrites = GetParam() == "claude-code" || GetParam() == "cursor";
  auto text = run_vesk({"discover", "--agent", GetParam(), "--since", "104w"}, with_env(env, home.path().string()));
  EXPECT_EQ(text.status, 0) << text.err;
  auto json = run_vesk({"discover", "--agent", GetParam(), "--json", "--debug", "--since", "104w"},
                       with_env(env, home.path().string()));
  EXPECT_EQ(json.status, 0) << json.err;
  if (hook_rewrites) {
    EXPECT_EQ(text.out, EXPECTED_TEXT);
    EXPECT_EQ(json.out, EXPECTED_JSON);
    return;
  }
  EXPECT_THAT(text.out, HasSubstr("\nCommands: 6 total (0 rewritable)\n\nhint:"));
  auto report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["commands"]["rewritable"], 0);
  EXPECT_EQ(report["commands"]["needs_allow_rule"], 0);
  EXPECT_EQ(report["total_invocations"], 9);
}

// Without an allow rule, the commands Claude Code would ask about stay as written: they are
// counted apart, as rewritable once the user allows them.
TEST(DiscoverCommand, CommandsNeedingAnAllowRuleAreCountedApart) {
  testing::TempDir home;
  Env env = store_for("claude-code", home);
  auto text = run_vesk({"discover", "--since", "104w"}, with_env(env, home.path().string()));
  EXPECT_THAT(text.out, HasSubstr("Commands: 6 total (2 rewritable)\n\n  Rewritable commands:\n"
                                  "    git status -> vesk git status\n"
                                  "    git log --grep -> vesk git log --grep \\x1b[2J\n\n"
                                  "  2 more the hook leaves as written until an allow rule lets them run unasked:\n"));
  EXPECT_THAT(text.out, HasSubstr("    cargo test && -> vesk test --run cargo && vesk git status\n"));
}

INSTANTIATE_TEST_SUITE_P(Agents, DiscoverEachAgent,
                         ::testing::Values("claude-code", "codex", "copilot", "gemini", "cursor", "opencode"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

TEST(DiscoverCommand, HookHintOnlyWhileNoHookIsInstalled) {
  testing::TempDir home;
  Env env = store_for("claude-code", home);
  auto before = run_vesk({"discover", "--since", "104w"}, with_env(env, home.path().string()));
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_THAT(before.out, HasSubstr("hint: run `vesk init`"));
  auto installed = run_vesk({"init", "--yes", "--no-guidance"}, with_env(env, home.path().string()));
  ASSERT_EQ(installed.status, 0) << installed.err;
  auto after = run_vesk({"discover", "--since", "104w"}, with_env(env, home.path().string()));
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_THAT(after.out, Not(HasSubstr("vesk init")));
  EXPECT_THAT(after.out, HasSubstr("Code Reads: 2 total (1 code, 1 other)"));
}

TEST(DiscoverCommand, PrintsNonRewritablePrefixesWithDebug) {
  testing::TempDir home;
  Env env = store_for("claude-code", home);
  auto run = run_vesk({"discover", "--debug", "--since", "104w"}, with_env(env, home.path().string()));
  EXPECT_THAT(run.out, HasSubstr("\n  Non-rewritable commands (2):\n    git worktree list (1 occurrence)\n"
                                 "    make build (1 occurrence)\n\nhint: "));
  env.emplace_back("VESK_DEBUG", "1");
  EXPECT_EQ(run_vesk({"discover", "--since", "104w"}, with_env(env, home.path().string())).out, run.out);
}

TEST(DiscoverCommand, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--session"}, "Error: --session requires a value (e.g., latest) (see 'vesk discover --help')\n"},
      {{"--session", "all"}, "Error: --session only supports 'latest' (see 'vesk discover --help')\n"},
      {{"--since"}, "Error: --since requires a value (e.g., 7d, 24h, 1w) (see 'vesk discover --help')\n"},
      {{"--since", "7D"}, "Error: invalid duration format: '7D' (expected Nd, Nh, or Nw) (see 'vesk discover --help')\n"},
      {{"--agent"}, "Error: --agent requires a value (e.g., claude-code) (see 'vesk discover --help')\n"},
      {{"--json", "--verbose"},
       "Error: unknown flag: '--verbose' (see 'vesk discover --help')\n"},
      {{"--\x1b[2J"}, "Error: unknown flag: '--\\x1b[2J' (see 'vesk discover --help')\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"discover"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = run_vesk(args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
  auto agent = run_vesk({"discover", "--agent", "vim"});
  EXPECT_EQ(agent.status, 2);
  EXPECT_THAT(agent.err, HasSubstr("Error: unknown agent: 'vim'"));
}

TEST(DiscoverCommand, HelpWinsWhereverItStands) {
  auto run = run_vesk({"discover", "--bogus", "-h"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, ::testing::StartsWith("vesk discover\n\n  Identify missed optimization opportunities"));
  EXPECT_THAT(run.out, HasSubstr("  --session latest     Only scan the most recent session\n"));
  // Every agent discover reads is named with where its sessions are.
  for (std::string_view agent : {"claude-code", "codex", "gemini", "copilot", "cursor", "opencode"}) {
    EXPECT_THAT(run.out, HasSubstr(fmt::format("\n  {:<20} ", agent)));
  }
  EXPECT_THAT(run.out, HasSubstr("Gemini CLI (~/.gemini/tmp/)\n"));
  EXPECT_THAT(run.out, ::testing::EndsWith("  vesk discover --json               Machine-readable output\n"));
}

TEST(DiscoverCommand, EmptyStoresAreNotErrors) {
  testing::TempDir home;
  auto none_text = run_vesk({"discover"}, with_env({{"HOME", home.path().string()}}, home.path().string()));
  EXPECT_EQ(none_text.status, 0);
  EXPECT_EQ(none_text.out,
            "No AI agent sessions found.\n"
            "hint: vesk discover reads sessions in ~/.claude/projects/ (Claude Code), ~/.codex/sessions/ (Codex CLI), "
            "~/.copilot/session-state/ (Copilot CLI), ~/.config/Cursor/User/globalStorage/state.vscdb (Cursor), "
            "~/.gemini/tmp/ (Gemini CLI), ~/.local/share/opencode/ or the project's .opencode/ (OpenCode)\n");
  // One agent asked for: where that agent's sessions are looked for.
  auto gemini = run_vesk({"discover", "--agent", "gemini"}, with_env({{"HOME", home.path().string()}}, home.path().string()));
  EXPECT_EQ(gemini.out, "No Gemini CLI sessions found.\nhint: vesk discover reads Gemini CLI sessions in ~/.gemini/tmp/\n");
  // With --json the answer is always a JSON document: here the empty report.
  auto none = run_vesk({"discover", "--json"}, with_env({{"HOME", home.path().string()}}, home.path().string()));
  EXPECT_EQ(none.status, 0);
  auto empty = nlohmann::json::parse(none.out);
  EXPECT_EQ(empty["total_invocations"], 0);
  EXPECT_EQ(empty["commands"]["total"], 0);

  std::filesystem::path old = put_file(home.path(), "projects/repo/old.jsonl", fixture_text("claude/discover.jsonl"));
  testing::set_mtime(old, 1000000000);
  Env env{{"HOME", home.path().string()}, {"VESK_PROJECTS_DIR", (home.path() / "projects").string()}};
  auto quiet = run_vesk({"discover"}, with_env(env, home.path().string()));
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "No tool invocations found in the specified time window.\n");
  auto quiet_json = run_vesk({"discover", "--json"}, with_env(env, home.path().string()));
  EXPECT_EQ(nlohmann::json::parse(quiet_json.out)["total_invocations"], 0);
  // A store that fails to open is a warning on standard error; standard output stays JSON.
  Env broken{{"HOME", home.path().string()}, {"VESK_OPENCODE_DIR", home.path().string()}};
  run_sql(home.path() / "stray.db", "CREATE TABLE notes (x TEXT);");
  auto failed = run_vesk({"discover", "--json", "--agent", "opencode"}, with_env(broken, home.path().string()));
  EXPECT_EQ(failed.status, 0);
  EXPECT_THAT(failed.err, HasSubstr("warning: could not read OpenCode sessions"));
  EXPECT_EQ(nlohmann::json::parse(failed.out)["total_invocations"], 0);
  // A long enough window reaches the old session.
  EXPECT_THAT(run_vesk({"discover", "--since", "5200w"}, with_env(env, home.path().string())).out,
              HasSubstr("found 9 tool invocations"));
}

std::string claude_bash_line(const std::string& id, const std::string& command, const std::string& time) {
  return R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":")" + id +
         R"(","name":"Bash","input":{"command":")" + command + R"("}}]},"timestamp":")" + time + "\"}\n";
}

// The window holds for each call by its own time, not by the session file's: a resumed session
// brings its old calls back into a file written today, and an old session touched today holds
// no new call.
TEST(DiscoverCommand, SinceCountsEachCallByItsOwnTime) {
  testing::TempDir home;
  put_file(home.path(), "projects/repo/resumed.jsonl",
           claude_bash_line("a", "git status", "2025-06-01T10:00:00.000Z") +
               claude_bash_line("b", "git log", "2025-06-01T10:00:01.000Z") +
               claude_bash_line("c", "git diff", "2025-06-10T11:00:00.000Z"));
  put_file(home.path(), "projects/repo/old.jsonl", fixture_text("claude/discover.jsonl"));  // 9 calls of 2025-06-01
  Env env{{"HOME", home.path().string()},
          {"VESK_PROJECTS_DIR", (home.path() / "projects").string()},
          {"VESK_NOW", "1749556800"}};  // 2025-06-10T12:00:00Z
  EXPECT_THAT(run_vesk({"discover", "--since", "1d"}, with_env(env, home.path().string())).out,
              HasSubstr("found 1 tool invocations"));
  auto json = run_vesk({"discover", "--since", "1d", "--json"}, with_env(env, home.path().string()));
  EXPECT_EQ(nlohmann::json::parse(json.out)["total_invocations"], 1);
  EXPECT_THAT(run_vesk({"discover", "--since", "2w"}, with_env(env, home.path().string())).out,
              HasSubstr("found 12 tool invocations"));
}

TEST(DiscoverCommand, LatestSessionOnly) {
  testing::TempDir home;
  Env env = store_for("claude-code", home);
  std::filesystem::path older = put_file(home.path(), "projects/repo/older.jsonl",
                                         fixture_text("claude/transcript.jsonl"));
  // Both sessions at fixed instants, an hour apart; the window reaches their calls of 2025.
  testing::set_mtime(home.path() / "projects/repo/d1.jsonl", testing::FIXED_NOW - 60);
  testing::set_mtime(older, testing::FIXED_NOW - 3600);
  EXPECT_THAT(run_vesk({"discover", "--since", "104w"}, with_env(env, home.path().string())).out,
              HasSubstr("found 15 tool invocations"));
  EXPECT_THAT(run_vesk({"discover", "--session", "latest", "--since", "104w"}, with_env(env, home.path().string())).out,
              HasSubstr("found 9 tool invocations"));
}

}  // namespace
}  // namespace vesk
