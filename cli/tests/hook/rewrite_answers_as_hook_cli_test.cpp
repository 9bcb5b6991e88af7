// `vesk rewrite --agent A LINE` prints what A's hook sends where A's own rules let every line
// run unasked: for every line of the rewrite table and the forms the agents judge otherwise
// (quoted or escaped program words, comments, compound lines with cd, lines rewritten only in
// part), the two answer alike, and an agent whose hook rewrites nothing gets nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../rewrite/line_cases.hpp"
#include "agent_launcher.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The lines the agents' own terms make the hook leave, beside ones it rewrites.
const char* const AGENT_FORMS[] = {
    "'git' status",      R"(\git status)",          "git status #; rm -rf x", "cd sub && git status",
    "cd sub; cargo test", "git status",             "g''it status",           "git 'log' -3",
    "cargo test && git status", "cargo test && echo done", "npm install lodash", "ls -la",
    "git status | head -3",     "CI=1 cargo test",  "  git status  ",
};

std::vector<std::string> lines() {
  std::vector<std::string> all(std::begin(AGENT_FORMS), std::end(AGENT_FORMS));
  for (const testing::LineCase& row : testing::LINE_CASES) all.emplace_back(row.in);
  return all;
}

// The command of a reply, found wherever the agent's protocol puts it; empty for no reply.
std::string replied_command(const std::string& out) {
  if (out.empty()) return {};
  nlohmann::json reply = nlohmann::json::parse(out);
  for (const char* key : {"updatedInput", "updated_input"}) {
    if (reply.contains(key)) return reply[key]["command"].get<std::string>();
    if (reply.contains("hookSpecificOutput") && reply["hookSpecificOutput"].contains(key)) {
      return reply["hookSpecificOutput"][key]["command"].get<std::string>();
    }
  }
  ADD_FAILURE() << "no command in " << out;
  return {};
}

class RewriteAnswersAsHook : public ::testing::TestWithParam<const char*> {
 protected:
  testing::TempDir root_;
  fs::path home_ = root_.path() / "home";
  fs::path project_ = root_.path() / "proj";

  void SetUp() override {
    fs::create_directories(project_ / "sub");
    fs::create_directories(home_ / ".claude");
    fs::create_directories(home_ / ".cursor");
    fs::create_directories(root_.path() / "managed");
    // Every line allowed: the agent would run each unasked.
    testing::write_file(home_ / ".claude/settings.json", R"({"permissions":{"allow":["Bash"]}})");
    testing::write_file(home_ / ".cursor/cli-config.json", R"({"permissions":{"allow":["Shell"]}})");
  }

  testing::RunOptions options() const {
    return testing::with_env(
        {{"HOME", home_.string()},
         {"CLAUDE_CONFIG_DIR", (home_ / ".claude").string()},
         {"CLAUDE_PROJECT_DIR", project_.string()},
         {"VESK_CLAUDE_MANAGED_DIR", (root_.path() / "managed").string()},
         {"XDG_CONFIG_HOME", ""},
         {"VESK_CACHE_DIR", (root_.path() / "cache").string()},
         {"PATH", fs::path(VESK_BINARY).parent_path().string() + ":/usr/bin:/bin"}},
        project_.string());
  }

  std::string hook(const std::string& agent, const std::string& line) {
    testing::RunOptions run = options();
    nlohmann::json input{{"command", line}};
    nlohmann::json payload =
        agent == "claude-code"
            ? nlohmann::json{{"tool_name", "Bash"}, {"tool_input", input}, {"cwd", project_.string()},
                             {"permission_mode", "default"}}
            : nlohmann::json{{"hook_event_name", "preToolUse"}, {"tool_name", "Shell"}, {"tool_input", input},
                             {"cwd", project_.string()}, {"workspace_roots", {project_.string()}}};
    run.stdin_text = payload.dump();
    testing::AgentLaunch launch =
        testing::agent_launch(root_.path() / "agent", "claude", {"rewrite", "--hook", "--agent", agent});
    run.program = launch.program;
    testing::RunResult result = testing::run_vesk(launch.args, run);
    EXPECT_EQ(result.status, 0);
    return replied_command(result.out);
  }
};

TEST_P(RewriteAnswersAsHook, SameLineForEveryCase) {
  std::string agent = GetParam();
  for (const std::string& line : lines()) {
    testing::RunResult shown = testing::run_vesk({"rewrite", "--agent", agent, line}, options());
    std::string printed = shown.out;
    if (printed.ends_with('\n')) printed.pop_back();
    EXPECT_EQ(shown.status, printed.empty() ? 1 : 0) << line << shown.err;
    EXPECT_EQ(printed, hook(agent, line)) << agent << ": " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Agents, RewriteAnswersAsHook, ::testing::Values("claude-code", "cursor"));

TEST(RewriteAgent, AgentsWhoseHookRewritesNothingAndUnknownNames) {
  for (const char* agent : {"copilot", "codex", "opencode"}) {
    testing::RunResult run = testing::run_vesk({"rewrite", "--agent", agent, "git status"});
    EXPECT_EQ(run.out, "") << agent;
    EXPECT_EQ(run.status, 1) << agent;
  }
  // Gemini CLI's hook rewrites only one known-safe command under vesk's policy file.
  EXPECT_EQ(testing::run_vesk({"rewrite", "--agent", "gemini", "git status"}).out, "vesk git status\n");
  EXPECT_EQ(testing::run_vesk({"rewrite", "--agent", "gemini", "git status && git diff"}).status, 1);
  EXPECT_EQ(testing::run_vesk({"rewrite", "--agent", "gemini", "cargo test"}).status, 1);
  EXPECT_EQ(testing::run_vesk({"rewrite", "git status && git diff"}).out, "vesk git status && vesk git diff\n");
  testing::RunResult bogus = testing::run_vesk({"rewrite", "--agent", "bogus", "git status"});
  EXPECT_EQ(bogus.status, 2);
  EXPECT_NE(bogus.err.find("unknown agent: 'bogus'"), std::string::npos) << bogus.err;
}

}  // namespace
}  // namespace vesk
