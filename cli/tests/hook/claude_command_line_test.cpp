// What the hook reads from the command line of the agent that runs it, and which lines count
// as written in plain words.
#include <gtest/gtest.h>

#include "cmd/hook/agent_process.hpp"
#include "cmd/hook/claude_command_line.hpp"
#include "cmd/hook/plain_words.hpp"

namespace vesk {
namespace {

using Words = std::vector<std::string>;

TEST(ClaudeCommandLine, PermissionFlagsInEveryFormCommanderTakes) {
  ClaudeCommandLine line = read_claude_command_line(Words{
      "claude", "--model", "opus", "--allowedTools", "Bash(git log:*),Edit", "Bash(npm run *) Read",
      "--disallowed-tools=Bash(curl:*)", "Bash(rm -rf:*)", "--settings", "/etc/x.json", "--settings={\"a\":1}",
      "-p", "fix it", "--permission-mode", "plan", "--setting-sources", "user, local", "--", "--allowedTools", "Bash"});
  EXPECT_EQ(line.allowed_tools, (Words{"Bash(git log:*)", "Edit", "Bash(npm run *)", "Read"}));
  EXPECT_EQ(line.disallowed_tools, (Words{"Bash(curl:*)", "Bash(rm -rf:*)"}));
  EXPECT_EQ(line.settings, (Words{"/etc/x.json", "{\"a\":1}"}));
  EXPECT_EQ(line.permission_mode, "plan");
  EXPECT_EQ(line.setting_sources, (Words{"user", "local"}));
  EXPECT_EQ(read_claude_command_line(Words{"claude", "--dangerously-skip-permissions"}).permission_mode, "bypassPermissions");
  ClaudeCommandLine bare = read_claude_command_line(Words{"claude"});
  EXPECT_TRUE(bare.allowed_tools.empty());
  EXPECT_FALSE(bare.setting_sources);
  EXPECT_FALSE(bare.permission_mode);
  // A flag cut off at the end adds nothing.
  EXPECT_TRUE(read_claude_command_line(Words{"claude", "--settings"}).settings.empty());
}

TEST(ClaudeCommandLine, ProcessWordsAndNames) {
  using namespace std::string_view_literals;
  EXPECT_EQ(command_line_words("claude\0--allowedTools\0Bash(ls)\0"sv), (Words{"claude", "--allowedTools", "Bash(ls)"}));
  EXPECT_EQ(command_line_words("claude\0"sv), (Words{"claude"}));
  // A process title written over the words leaves empty ones: the flags are gone.
  EXPECT_FALSE(command_line_words("claude\0\0\0\0\0\0"sv));
  EXPECT_FALSE(command_line_words(""sv));
  EXPECT_TRUE(names_claude_code("claude", Words{"node"}));
  EXPECT_TRUE(names_claude_code("node", Words{"/home/u/.local/bin/claude", "-c"}));
  EXPECT_TRUE(names_claude_code("node", Words{"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}));
  EXPECT_FALSE(names_claude_code("sh", Words{"/bin/sh", "-c", "claude"}));
  EXPECT_FALSE(names_claude_code("claude-helper", Words{"claude-helper"}));
}

TEST(PlainWords, QuotedEscapedOrCommentedProgramWordsAreNotPlain) {
  struct Case {
    const char* line;
    bool plain;
  };
  const Case cases[] = {
      {"git status", true},
      {"git log --format='%h %s' -3", true},  // an argument's quotes are the argument's
      {"grep -rn 'a b' src", true},
      {"CI='a b' cargo test", true},
      {"git diff 2>&1 && ls -la", true},
      {"'git' status", false},
      {R"("git" "status")", false},
      {R"(git "status")", false},
      {R"(\git status)", false},
      {"g''it status", false},
      {"git status #; rm -rf x", false},
      {"ls && 'rm' -rf x", false},
      {"git status $(x)", false},  // the shell reader refuses it
  };
  for (const Case& c : cases) EXPECT_EQ(written_in_plain_words(c.line), c.plain) << c.line;
}

}  // namespace
}  // namespace vesk
