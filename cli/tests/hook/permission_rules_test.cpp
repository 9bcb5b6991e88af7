// The agents' own permission rules, as their settings files write them, asked about the
// original line before the hook rewrites it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cmd/hook/permission_rules.hpp"
#include "cmd/hook/rule_sources.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(PermissionRules, RuleFormsOfTheAgentsDocumentation) {
  struct Case {
    const char* pattern;
    const char* command;
    bool matches;
  };
  const Case cases[] = {
      {"git diff:*", "git diff", true},
      {"git diff:*", "git diff HEAD~1 -- src", true},
      {"git diff:*", "git difftool", false},
      {"git diff:*", "git status", false},
      {"curl:*", "curl -s https://x", true},
      {"curl:*", "curlie x", false},
      {"npm run build", "npm run build", true},
      {"npm run build", "npm run build --watch", false},
      {"npm run *", "npm run test", true},
      {"npm run *", "npm run", true},
      {"ls *", "ls -la", true},
      {"ls *", "lsof", false},
      {"ls*", "lsof", true},
      {"* --version", "node --version", true},
      {"git * main", "git push origin main", true},
      {"git * main", "git push origin dev", false},
      {"*", "anything at all", true},
      {"", "ls", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_rule_matches(c.pattern, c.command), c.matches) << c.pattern << " / " << c.command;
  }
  EXPECT_EQ(claude_shell_pattern("Bash(git diff:*)"), "git diff:*");
  EXPECT_EQ(claude_shell_pattern("Bash"), "*");
  EXPECT_EQ(claude_shell_pattern("Bash(*)"), "*");
  EXPECT_FALSE(claude_shell_pattern("Read(./.env)"));
  EXPECT_FALSE(claude_shell_pattern("BashOutput"));
  EXPECT_EQ(gemini_shell_pattern("run_shell_command(git)"), "git:*");
  EXPECT_EQ(gemini_shell_pattern("run_shell_command"), "*");
}

TEST(PermissionRules, DenyAndAskCatchAnyCommandAllowNeedsEvery) {
  ShellPermissionRules rules{.deny = {"curl:*"}, .ask = {"git push:*"}, .allow = {"git diff:*", "cargo test:*"}};
  struct Case {
    const char* line;
    PermissionOutcome outcome;
  };
  const Case cases[] = {
      {"curl -s https://api.github.com/user", PermissionOutcome::Deny},
      {"cargo test && curl x", PermissionOutcome::Deny},
      {"cargo test | curl -d @- x", PermissionOutcome::Deny},
      {"HTTPS_PROXY=x curl y", PermissionOutcome::Deny},
      {"git push origin main", PermissionOutcome::Ask},
      {"git diff HEAD", PermissionOutcome::Allow},
      {"git diff && cargo test", PermissionOutcome::Allow},
      {"git diff && rm -rf build", PermissionOutcome::Prompt},
      {"git diff; rm -rf build", PermissionOutcome::Prompt},
      {"git diff 'a && curl'", PermissionOutcome::Allow},  // quoted operators stay in one command
      {"git status", PermissionOutcome::Prompt},
      // as the shell reads it: a $'...' quote, quoted or escaped names, extra blanks
      {R"(git diff $'\'' ; curl x)", PermissionOutcome::Deny},
      {R"(git diff $'\'' ; rm -rf build)", PermissionOutcome::Prompt},
      {R"("curl" x)", PermissionOutcome::Deny},
      {R"(cu''rl x)", PermissionOutcome::Deny},
      {R"(\curl x)", PermissionOutcome::Deny},
      {"CI='a b' curl x", PermissionOutcome::Deny},
      {"git  push origin main", PermissionOutcome::Ask},
      {"git diff HEAD 2>/dev/null", PermissionOutcome::Allow},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_line(rules, c.line), c.outcome) << c.line;
  EXPECT_EQ(line_commands("a && b || c; d | e & f"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(line_commands(R"(echo "x;y" \; z)"), (std::vector<std::string>{R"(echo "x;y" \; z)"}));
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(PermissionRules, ClaudeCodeSettingsOfUserProjectAndLocalFiles) {
  TempDir config, project;
  ::setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
  write(config / "settings.json",
        R"j({"permissions":{"deny":["Bash(curl:*)","Read(./.env)"],"allow":["Bash(git diff:*)"]}})j");
  write(project / ".claude/settings.json", R"j({"permissions":{"ask":["Bash(git push:*)"]}})j");
  write(project / ".claude/settings.local.json",
        R"j({"permissions":{"allow":["Bash(cargo test)","WebFetch"]},"hooks":{}})j");
  ShellPermissionRules rules = load_shell_rules(AgentKind::ClaudeCode, project.path());
  ::unsetenv("CLAUDE_CONFIG_DIR");
  EXPECT_EQ(rules.deny, (std::vector<std::string>{"curl:*"}));
  EXPECT_EQ(rules.ask, (std::vector<std::string>{"git push:*"}));
  EXPECT_EQ(rules.allow, (std::vector<std::string>{"cargo test", "git diff:*"}));

  // A broken file adds nothing and hides nothing else, and is named: the rules it may hold
  // are unknown.
  write(project / ".claude/settings.json", "{not json");
  ::setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
  rules = load_shell_rules(AgentKind::ClaudeCode, project.path());
  ::unsetenv("CLAUDE_CONFIG_DIR");
  EXPECT_EQ(rules.deny, (std::vector<std::string>{"curl:*"}));
  EXPECT_TRUE(rules.ask.empty());
  EXPECT_EQ(rules.unreadable, (std::vector<fs::path>{project / ".claude/settings.json"}));
}

// A file is read as the agent reads it: one it would not read leaves its rules unknown.
TEST(PermissionRules, FilesTheAgentDoesNotReadLeaveTheRulesUnknown) {
  struct Case {
    AgentKind agent;
    std::string file;  // below the project
    std::string text;
    bool unreadable;
  };
  const Case cases[] = {
      {AgentKind::ClaudeCode, ".claude/settings.json", "{\"permissions\": {}} // mine\n", true},
      {AgentKind::ClaudeCode, ".claude/settings.local.json", "/* x */ {}", true},
      {AgentKind::ClaudeCode, ".claude/settings.json", "[]", true},
      // How the agent reads a byte-order mark or a list of other things than rules is not known.
      {AgentKind::ClaudeCode, ".claude/settings.json", "\xEF\xBB\xBF{}\r\n", true},
      {AgentKind::ClaudeCode, ".claude/settings.json", "{\"permissions\": {\"deny\": [\"Bash(x)\", {}]}}", true},
      {AgentKind::ClaudeCode, ".claude/settings.json", "{\"permissions\": {\"allow\": \"Bash(ls)\"}}", true},
      {AgentKind::ClaudeCode, ".claude/settings.json", "{\"permissions\": {\"allow\": [], \"defaultMode\": 1}}", false},
      {AgentKind::ClaudeCode, ".claude/settings.json", "", false},
      {AgentKind::Cursor, ".cursor/cli.json", "{\"permissions\": {\"allow\": [\"Shell(ls)\"]}, // x\n}", true},
      {AgentKind::Cursor, ".cursor/cli.json", "{\"permissions\": {\"allow\": [\"Shell(ls)\"]}}", false},
      {AgentKind::Gemini, ".gemini/settings.json", "{\n// Gemini strips comments\n}", false},
      {AgentKind::Gemini, ".gemini/settings.json", "{", true},
  };
  const char* home_before = std::getenv("HOME");
  std::string saved_home = home_before != nullptr ? home_before : "";
  for (const Case& c : cases) {
    TempDir home, project;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("CLAUDE_CONFIG_DIR", (home / ".claude").c_str(), 1);
    ::setenv("GEMINI_CLI_HOME", home.path().c_str(), 1);
    write(project / c.file, c.text);
    ShellPermissionRules rules = load_shell_rules(c.agent, project.path());
    EXPECT_EQ(!rules.unreadable.empty(), c.unreadable) << c.file << ": " << c.text;
  }
  ::unsetenv("CLAUDE_CONFIG_DIR");
  ::unsetenv("GEMINI_CLI_HOME");
  if (home_before != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
  // A folder in a file's place cannot be read either.
  TempDir project;
  fs::create_directories(project / ".claude/settings.json");
  ::setenv("CLAUDE_CONFIG_DIR", (project / "no-user-config").c_str(), 1);
  EXPECT_FALSE(load_shell_rules(AgentKind::ClaudeCode, project.path()).unreadable.empty());
  ::unsetenv("CLAUDE_CONFIG_DIR");
}

TEST(PermissionRules, GeminiSettingsExcludedAndAllowedShellCommands) {
  TempDir home, project;
  ::setenv("GEMINI_CLI_HOME", home.path().c_str(), 1);
  write(home / ".gemini/settings.json", R"j({"tools":{"exclude":["run_shell_command(rm)"],"allowed":["run_shell_command(git status)"]}})j");
  write(project / ".gemini/settings.json", R"j({"excludeTools":["run_shell_command(curl)","web_fetch"]})j");
  ShellPermissionRules rules = load_shell_rules(AgentKind::Gemini, project.path());
  ::unsetenv("GEMINI_CLI_HOME");
  EXPECT_EQ(rules.deny, (std::vector<std::string>{"rm:*", "curl:*"}));
  EXPECT_EQ(rules.allow, (std::vector<std::string>{"git status:*"}));
  EXPECT_EQ(judge_line(rules, "git status -s"), PermissionOutcome::Allow);
  EXPECT_EQ(judge_line(rules, "curl x"), PermissionOutcome::Deny);
}

// A hook call from a subfolder still meets the project's rules: those of the agent's project
// folder, else of the repository holding the subfolder, as well as the subfolder's own.
TEST(PermissionRules, RuleFoldersReachTheProjectFromASubfolder) {
  TempDir top;
  fs::create_directories(top / ".git");
  fs::create_directories(top / "a/b");
  fs::path sub = top / "a/b";
  EXPECT_EQ(rule_folders(std::nullopt, {}, sub), (std::vector<fs::path>{top.path(), sub}));
  EXPECT_EQ(rule_folders(std::nullopt, {}, top.path()), (std::vector<fs::path>{top.path()}));
  fs::path roots[] = {top / "a", top.path()};
  EXPECT_EQ(rule_folders(std::nullopt, roots, sub),
            (std::vector<fs::path>{top / "a", top.path(), sub}));
  EXPECT_EQ(rule_folders(top / "a", roots, sub), (std::vector<fs::path>{top / "a", sub}));
  TempDir outside;  // no repository above it
  EXPECT_EQ(rule_folders(std::nullopt, {}, outside.path()),
            (std::vector<fs::path>{outside.path()}));

  write(top / ".claude/settings.json", R"j({"permissions":{"deny":["Bash(rg:*)"]}})j");
  write(sub / ".claude/settings.json", R"j({"permissions":{"ask":["Bash(git push:*)"]}})j");
  ::setenv("CLAUDE_CONFIG_DIR", (top / "no-user-config").c_str(), 1);
  ShellPermissionRules rules =
      load_agent_rules(AgentKind::ClaudeCode, SessionPlace{.projects = {top.path()}, .cwd = sub}).rules;
  ::unsetenv("CLAUDE_CONFIG_DIR");
  EXPECT_EQ(rules.deny, (std::vector<std::string>{"rg:*"}));
  EXPECT_EQ(rules.ask, (std::vector<std::string>{"git push:*"}));
}

// Gemini CLI reads its settings with comments; Claude Code's files are plain JSON.
TEST(PermissionRules, GeminiSettingsMayHoldComments) {
  TempDir home, project;
  ::setenv("GEMINI_CLI_HOME", home.path().c_str(), 1);
  write(project / ".gemini/settings.json",
        "{\n  // no searches here\n  \"tools\": {\"exclude\": [\"run_shell_command(rg)\"]} /* { */\n}\n");
  ShellPermissionRules rules = load_shell_rules(AgentKind::Gemini, project.path());
  ::unsetenv("GEMINI_CLI_HOME");
  EXPECT_EQ(rules.deny, (std::vector<std::string>{"rg:*"}));
  EXPECT_EQ(judge_line(rules, "rg def src"), PermissionOutcome::Deny);
}

// The administrator's managed folder, where it exists, is read whatever the environment names
// instead: no variable hides its deny rules. Only on a machine without one is another read.
TEST(PermissionRules, NoVariableMovesTheManagedFolderAway) {
  TempDir root;
  const std::filesystem::path system = root / "etc-claude-code";
  const std::filesystem::path moved = root / "elsewhere";
  EXPECT_EQ(managed_dir_read(system, moved), moved);
  EXPECT_EQ(managed_dir_read(system, std::nullopt), system);
  std::filesystem::create_directories(system);
  EXPECT_EQ(managed_dir_read(system, moved), system);
}

}  // namespace
}  // namespace vesk
