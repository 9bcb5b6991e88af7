// Each agent end to end, as a user meets it: `vesk init` with the user's own rules in the
// forms the agent reads, what the install says, the installed hook's answer for a set of
// lines (run as the agent runs it), what `vesk agents` says, and an uninstall that gives
// back every byte.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "../run_vesk.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunResult;
using testing::TempDir;

enum class Answer { AsWritten, Rewritten, Approved };

struct Line {
  std::string command;
  Answer answer;
};

struct AgentCase {
  std::string label;
  std::string agent;
  bool project = false;
  std::map<std::string, std::string> files{};  // "~/…" below the home, else below the project
  std::vector<std::string> install_says{};
  std::vector<Line> lines{};                    // none for agents without a hook
  std::string rewrites{};                       // what `vesk agents --json` says the hook rewrites
  std::string rewrites_why{};                   // a part of why it says so
};

struct Scratch {
  TempDir root;
  fs::path home = root.path() / "home";
  fs::path project = root.path() / "proj";
  Scratch() {
    // Every agent looks installed.
    for (const char* dir : {".claude", ".codex", ".gemini", ".copilot", ".cursor", ".config/opencode"}) {
      fs::create_directories(home / dir);
    }
    fs::create_directories(project / ".git");
  }
  // "~/…" below the home, "/managed/…" in Claude Code's managed folder, else below the project.
  fs::path place(const std::string& name) const {
    if (name.starts_with("/managed/")) return root.path() / name.substr(1);
    return name.starts_with("~/") ? home / name.substr(2) : project / name;
  }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"HOME", home.string()},
            {"PATH", fs::path(VESK_BINARY).parent_path().string() + ":/usr/bin:/bin"},
            {"CLAUDE_CONFIG_DIR", (home / ".claude").string()},
            {"VESK_CLAUDE_MANAGED_DIR", (root.path() / "managed").string()},
            {"CODEX_HOME", (home / ".codex").string()},
            {"OPENCODE_CONFIG_DIR", (home / ".config/opencode").string()},
            {"VESK_CACHE_DIR", (root.path() / "cache").string()},
            {"GEMINI_CLI_TRUST_WORKSPACE", "true"}};
  }
  RunResult vesk(const std::vector<std::string>& args) const {
    return testing::run_vesk(args, testing::with_env(env(), project.string()));
  }
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const fs::path& top : {home, project}) {
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (entry.is_regular_file()) files[entry.path().string()] = testing::slurp(entry.path());
      }
    }
    return files;
  }
};

json payload(const std::string& agent, const std::string& command, const fs::path& project) {
  json input{{"command", command}, {"description", "d"}};
  if (agent == "copilot") return {{"toolName", "bash"}, {"toolArgs", input}, {"cwd", project.string()}};
  if (agent == "cursor") {
    return {{"hook_event_name", "preToolUse"}, {"tool_name", "Shell"}, {"tool_input", input},
            {"workspace_roots", {project.string()}}};
  }
  std::string tool = agent == "gemini" ? "run_shell_command" : "Bash";
  return {{"tool_name", tool}, {"tool_input", input}, {"cwd", project.string()}, {"permission_mode", "default"}};
}

fs::path installed_script(const Scratch& box, const AgentCase& c) {
  std::string folder = c.agent == "claude-code" ? ".claude"
                       : c.agent == "gemini"    ? ".gemini"
                       : c.agent == "cursor"    ? ".cursor"
                       : c.project              ? ".github"
                                                : ".copilot";
  return (c.project ? box.project : box.home) / folder / "hooks/vesk-rewrite.sh";
}

// The installed script run through the shell, as the agent runs it, from the project.
Answer hook_answer(const Scratch& box, const AgentCase& c, const std::string& command) {
  fs::path script = installed_script(box, c);
  std::vector<std::pair<std::string, std::string>> env = box.env();
  env.emplace_back("CLAUDE_PROJECT_DIR", box.project.string());
  env.emplace_back("GEMINI_PROJECT_DIR", box.project.string());
  testing::RunOptions options = testing::with_env(env, box.project.string());
  options.stdin_text = payload(c.agent, command, box.project).dump();
  // Claude Code's hook runs below its process, whose command line the hook reads.
  // Claude Code's hook runs below its process, whose command line the hook reads: a shell
  // started as "claude" stands in for it.
  options.program = "/bin/sh";
  if (c.agent == "claude-code") {
    fs::path agent = box.root.path() / "agent/claude";
    fs::create_directories(agent.parent_path());
    if (!fs::is_symlink(agent)) fs::create_symlink("/bin/sh", agent);
    options.program = agent.string();
  }
  RunResult run = testing::run_vesk({"-c", "'" + script.string() + "'; exit $?"}, options);
  EXPECT_EQ(run.status, 0) << c.label << ": " << command << run.err;
  if (run.out.empty()) return Answer::AsWritten;
  json reply = json::parse(run.out);
  json changed;
  bool approved = false;
  if (reply.contains("hookSpecificOutput")) {
    const json& out = reply["hookSpecificOutput"];
    changed = out.contains("updatedInput") ? out["updatedInput"] : out.value("tool_input", json());
    approved = out.value("permissionDecision", "") == "allow";
  } else if (reply.contains("modifiedArgs")) {
    changed = reply["modifiedArgs"];
    approved = reply.value("permissionDecision", "") == "allow";
  } else {
    changed = reply.value("updated_input", json());
    approved = reply.value("permission", "") == "allow";
  }
  EXPECT_TRUE(changed.is_object() && changed.value("command", "").starts_with("vesk ")) << c.label << run.out;
  EXPECT_EQ(changed.value("description", ""), "d") << c.label << run.out;
  return approved ? Answer::Approved : Answer::Rewritten;
}

std::string answer_name(Answer answer) {
  return answer == Answer::AsWritten ? "as written" : answer == Answer::Rewritten ? "rewritten" : "approved";
}

const std::string CLAUDE_RULES =
    R"j({"permissions": {"allow": ["Bash(npm install)"], "ask": ["Bash(cargo test:*)"], "deny": ["Bash(curl:*)"]}})j";

const std::vector<AgentCase>& cases() {
  static const std::vector<AgentCase> all = {
      // Read-only lines run unasked and so are approved; the rest only where the user's
      // allow rules run them, never against a deny or ask rule.
      {.label = "Claude Code, rules in the user's settings",
       .agent = "claude-code",
       .files = {{"~/.claude/settings.json", CLAUDE_RULES + "\n"},
                 {".claude/settings.local.json", R"j({"permissions": {"deny": ["Bash(git log)"]}})j"}},
       .install_says = {"Done! vesk is now active in Claude Code.",
                        "It rewrites only read-only lines and lines your allow rules allow"},
       .lines = {{"git status", Answer::Approved},
                 {"git diff", Answer::Approved},
                 {"ls -la", Answer::Approved},
                 {"npm install", Answer::Approved},
                 {"npm audit", Answer::AsWritten},
                 {"cargo test", Answer::AsWritten},
                 {"cd sub && npm install", Answer::AsWritten},
                 {"curl https://example.com", Answer::AsWritten},
                 {"git log", Answer::AsWritten},
                 {"echo hi", Answer::AsWritten}},
       .rewrites = "read_only_and_allowed"},
      // Claude Code reads strict JSON: the project's file with a comment is one it does not
      // read, and vesk cannot see its deny rule either, so nothing is rewritten.
      {.label = "Claude Code, a project settings file with a comment",
       .agent = "claude-code",
       .files = {{".claude/settings.json", "// mine\n{\"permissions\": {\"deny\": [\"Bash(git status)\"]}}\n"}},
       .install_says = {"Done! The vesk hook is installed for Claude Code.", "It rewrites nothing:",
                        "cannot be read as Claude Code reads it"},
       .lines = {{"git status", Answer::AsWritten}, {"git diff", Answer::AsWritten}},
       .rewrites = "nothing"},
      // Settings that stop every user hook: init and agents say the hook will not run, and why.
      {.label = "Claude Code, disableAllHooks in the user's settings",
       .agent = "claude-code",
       .files = {{"~/.claude/settings.json", R"j({"disableAllHooks": true})j"}},
       .install_says = {"Done! The vesk hook is installed for Claude Code, but it will not run.",
                        "Claude Code runs no user hook while disableAllHooks is true in ~/.claude/settings.json"},
       .lines = {{"git status", Answer::Approved}},  // were it run anyway, its answer holds
       .rewrites = "nothing",
       .rewrites_why = "the hook will not run"},
      {.label = "Claude Code, allowManagedHooksOnly in a managed drop-in",
       .agent = "claude-code",
       .project = true,
       .files = {{"/managed/managed-settings.d/50-hooks.json", R"j({"allowManagedHooksOnly": true})j"}},
       .install_says = {"but it will not run", "allowManagedHooksOnly is true in "},
       .lines = {{"git status", Answer::Approved}},
       .rewrites = "nothing",
       .rewrites_why = "allowManagedHooksOnly is true"},
      // A managed drop-in's deny holds as the main managed file's does.
      {.label = "Claude Code, a deny in a managed drop-in",
       .agent = "claude-code",
       .files = {{"/managed/managed-settings.d/10-security.json", R"j({"permissions": {"deny": ["Bash(git log:*)"]}})j"}},
       .install_says = {"Done! vesk is now active in Claude Code."},
       .lines = {{"git log -3", Answer::AsWritten}, {"git status", Answer::Approved}},
       .rewrites = "read_only_and_allowed"},
      {.label = "Gemini CLI, user-wide, settings with comments as Gemini reads them",
       .agent = "gemini",
       .files = {{"~/.gemini/settings.json", "// mine\n{\"ui\": {\"theme\": \"x\"}}\n"}},
       .install_says = {"Done! vesk is now active in Gemini CLI.", "It rewrites only known-safe lines"},
       .lines = {{"git status", Answer::Rewritten},
                 {"ls -la", Answer::Rewritten},
                 {"cargo test", Answer::AsWritten}},
       .rewrites = "known_safe"},
      // An old "allow for all future sessions" of a vesk line decides every rewrite and
      // allows any vesk line: named, with how to remove it.
      {.label = "Gemini CLI, an auto-saved rule on vesk",
       .agent = "gemini",
       .files = {{"~/.gemini/policies/auto-saved.toml",
                  "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = \"vesk\"\ndecision = \"allow\"\n"
                  "priority = 100\n"}},
       .install_says = {"It rewrites nothing: the rule [toolName = \"run_shell_command\", commandPrefix = \"vesk\", "
                        "decision = \"allow\"] in ~/.gemini/policies/auto-saved.toml decides every `vesk` line",
                        "remove that [[rule]] from the file"},
       .lines = {{"git status", Answer::AsWritten}, {"ls -la", Answer::AsWritten}},
       .rewrites = "nothing"},
      {.label = "Gemini CLI, project only",
       .agent = "gemini",
       .project = true,
       .install_says = {"Done! The vesk hook is installed for Gemini CLI.", "It rewrites nothing:",
                        "Gemini CLI reads no workspace policies"},
       .lines = {{"git status", Answer::AsWritten}, {"cargo test", Answer::AsWritten}},
       .rewrites = "nothing"},
      {.label = "Cursor, CLI allow and deny rules",
       .agent = "cursor",
       .files = {{"~/.cursor/cli-config.json",
                  R"j({"permissions": {"allow": ["Shell(git status)", "Shell(cargo)"], "deny": ["Shell(curl)"]}})j"}},
       .install_says = {"Done! The vesk hook is installed for Cursor.", "It rewrites only lines your allow rules allow"},
       .lines = {{"git status", Answer::Approved},
                 {"cargo test", Answer::Approved},
                 {"git diff", Answer::AsWritten},
                 {"curl https://example.com", Answer::AsWritten}},
       .rewrites = "allowed_only"},
      // Whether Copilot CLI lets a hook's approval skip its prompt is not settled.
      {.label = "Copilot CLI, user-wide",
       .agent = "copilot",
       .install_says = {"Done! The vesk hook is installed for Copilot CLI.", "It rewrites nothing:",
                        "is not settled"},
       .lines = {{"git status", Answer::AsWritten}, {"cargo test", Answer::AsWritten}, {"echo hi", Answer::AsWritten}},
       .rewrites = "nothing"},
      {.label = "Copilot CLI, project",
       .agent = "copilot",
       .project = true,
       .install_says = {"Done! The vesk hook is installed for Copilot CLI."},
       .lines = {{"git status", Answer::AsWritten}},
       .rewrites = "nothing"},
      {.label = "Codex CLI, guidance only",
       .agent = "codex",
       .project = true,
       .install_says = {"Done! Installed the vesk guidance for Codex CLI."},
       .rewrites = "nothing"},
      {.label = "OpenCode, guidance only",
       .agent = "opencode",
       .install_says = {"Done! Installed the vesk guidance for OpenCode."},
       .rewrites = "nothing"},
  };
  return all;
}

TEST(AgentIntegration, InstallHookAnswersAgentsReportAndUninstallPerAgent) {
  for (const AgentCase& c : cases()) {
    Scratch box;
    for (const auto& [name, text] : c.files) {
      fs::create_directories(box.place(name).parent_path());
      testing::write_file(box.place(name), text);
    }
    auto before = box.snapshot();
    std::vector<std::string> args = {"init", "--yes", "--agent", c.agent};
    if (c.project) args.push_back("--project");

    RunResult install = box.vesk(args);
    ASSERT_EQ(install.status, 0) << c.label << install.out << install.err;
    for (const std::string& said : c.install_says) {
      EXPECT_NE(install.out.find(said), std::string::npos) << c.label << ": " << said << "\n" << install.out;
    }
    for (const Line& line : c.lines) {
      EXPECT_EQ(answer_name(hook_answer(box, c, line.command)), answer_name(line.answer))
          << c.label << ": " << line.command;
    }
    json report = json::parse(box.vesk({"agents", "--json"}).out);
    for (const json& row : report["agents"]) {
      if (row["cli_name"] != c.agent) continue;
      EXPECT_EQ(row["rewrites"]["what"], c.rewrites) << c.label << row.dump();
      EXPECT_NE(row["rewrites"]["why"].get<std::string>().find(c.rewrites_why), std::string::npos) << c.label << row.dump();
      // vesk's Gemini policy: there, as written, and taken whole by Gemini's loader, after a
      // user-wide install only.
      if (c.agent == "gemini") {
        bool user_wide = !c.project;
        EXPECT_EQ(row["policy"]["present"], user_wide) << row.dump();
        EXPECT_EQ(row["policy"]["unchanged"], user_wide) << row.dump();
        EXPECT_EQ(row["policy"]["loadable"], user_wide ? json(true) : json(nullptr)) << row.dump();
      }
      // Cursor reads no user-wide instruction file.
      std::size_t guidance = c.agent == "cursor" && !c.project ? 0 : 1;
      EXPECT_EQ(row["guidance"].size(), guidance) << c.label << row.dump();
    }

    args.push_back("--uninstall");
    RunResult uninstall = box.vesk(args);
    ASSERT_EQ(uninstall.status, 0) << c.label << uninstall.err;
    EXPECT_EQ(box.snapshot(), before) << c.label;
  }
}

// Every installed script is guarded, whichever agent and scope: once changed, its hook run logs
// it, `vesk agents` says so and uninstall keeps the whole install until --force. With the
// install record gone, uninstall changes nothing until --force and its last line says what is
// still installed.
TEST(AgentIntegration, EveryInstalledScriptIsGuardedAndKeptUntilForced) {
  for (const AgentCase& c : cases()) {
    if (c.lines.empty()) continue;  // no hook
    SCOPED_TRACE(c.label);
    Scratch box;
    for (const auto& [name, text] : c.files) {
      fs::create_directories(box.place(name).parent_path());
      testing::write_file(box.place(name), text);
    }
    std::vector<std::string> args = {"init", "--yes", "--agent", c.agent};
    if (c.project) args.push_back("--project");
    ASSERT_EQ(box.vesk(args).status, 0);
    fs::path script = installed_script(box, c);
    const std::string good = testing::slurp(script);
    testing::write_file(script, good + "# mine\n");
    (void)hook_answer(box, c, c.lines.front().command);
    std::string log = testing::slurp(box.root.path() / "cache/hook.log");
    EXPECT_NE(log.find("hook script tampered: " + script.string()), std::string::npos) << log;
    json report = json::parse(box.vesk({"agents", "--json"}).out);
    for (const json& row : report["agents"]) {
      if (row["cli_name"] == c.agent) {
        EXPECT_EQ(row["hook"]["integrity"], "tampered") << row.dump();
      }
    }
    std::vector<std::string> uninstall = args;
    uninstall.push_back("--uninstall");
    auto installed = box.snapshot();
    RunResult refused = box.vesk(uninstall);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("warning: hook script has been modified since installation"), std::string::npos);
    EXPECT_EQ(box.snapshot(), installed);

    testing::write_file(script, good);
    fs::remove(script.parent_path() / ("vesk-" + c.agent + ".sha256"));
    installed = box.snapshot();
    RunResult unrecorded = box.vesk(uninstall);
    EXPECT_EQ(unrecorded.status, 1);
    EXPECT_EQ(box.snapshot(), installed);
    EXPECT_EQ(unrecorded.out.find("has been uninstalled"), std::string::npos) << unrecorded.out;
    std::string last = unrecorded.out.substr(unrecorded.out.rfind('\n', unrecorded.out.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with("  Nothing was changed: still installed: ")) << unrecorded.out;
    EXPECT_NE(last.find(script.string()), std::string::npos) << last;
    uninstall.push_back("--force");
    RunResult forced = box.vesk(uninstall);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_FALSE(fs::exists(script));
  }
}

// The guidance tells each agent's model only what its hook does.
TEST(AgentIntegration, GuidanceClaimsNoRewriteThatWillNotHappen) {
  struct Case {
    std::string agent;
    bool project;
    std::string file;
    std::string says;
  };
  const Case guidance[] = {
      {"codex", true, "AGENTS.md", "No hook rewrites your commands"},
      {"opencode", false, "~/.config/opencode/AGENTS.md", "No hook rewrites your commands"},
      {"gemini", true, "GEMINI.md", "Only where vesk's user-wide policy is installed"},
      {"gemini", false, "~/.gemini/GEMINI.md", "A hook rewrites only a few known-safe commands"},
      {"cursor", true, ".cursor/rules/vesk.mdc", "only when the user's Cursor allow rules allow"},
      {"claude-code", false, "~/.claude/CLAUDE.md", "A hook rewrites read-only commands"},
      {"copilot", false, "~/.copilot/copilot-instructions.md", "No hook rewrites your commands"},
  };
  for (const Case& c : guidance) {
    Scratch box;
    std::vector<std::string> args = {"init", "--yes", "--agent", c.agent};
    if (c.project) args.push_back("--project");
    ASSERT_EQ(box.vesk(args).status, 0) << c.agent;
    std::string text = testing::slurp(box.place(c.file));
    EXPECT_NE(text.find(c.says), std::string::npos) << c.agent << text;
    EXPECT_EQ(text.find("rewrites many"), std::string::npos) << c.agent << text;
    EXPECT_EQ(text.find("rewrite hook is active"), std::string::npos) << c.agent;
  }
}

// Codex and OpenCode share a project's AGENTS.md: each install and uninstall touches only
// its own block, in either order.
TEST(AgentIntegration, SharedInstructionFileKeepsTheOtherAgentsGuidance) {
  for (bool codex_first : {true, false}) {
    Scratch box;
    testing::write_file(box.project / "AGENTS.md", "# Mine\n");
    std::string first = codex_first ? "codex" : "opencode";
    std::string second = codex_first ? "opencode" : "codex";
    ASSERT_EQ(box.vesk({"init", "--yes", "--project", "--agent", first}).status, 0);
    std::string one = testing::slurp(box.project / "AGENTS.md");
    ASSERT_EQ(box.vesk({"init", "--yes", "--project", "--agent", second}).status, 0);
    std::string both = testing::slurp(box.project / "AGENTS.md");
    EXPECT_NE(both.find("<!-- vesk-start v2.6.0 codex -->"), std::string::npos) << both;
    EXPECT_NE(both.find("<!-- vesk-start v2.6.0 opencode -->"), std::string::npos) << both;
    EXPECT_TRUE(both.starts_with(one)) << both;
    // Each install is current on its own: a second run changes nothing.
    for (const std::string& agent : {first, second}) {
      RunResult again = box.vesk({"init", "--yes", "--project", "--agent", agent});
      EXPECT_NE(again.out.find("Already up to date"), std::string::npos) << agent << again.out;
    }
    EXPECT_EQ(box.vesk({"init", "--yes", "--project", "--uninstall", "--agent", second}).status, 0);
    EXPECT_EQ(testing::slurp(box.project / "AGENTS.md"), one);
    // The first agent's block is still its own to remove.
    RunResult last = box.vesk({"init", "--yes", "--project", "--uninstall", "--agent", first});
    EXPECT_NE(last.out.find("Removed guidance from"), std::string::npos) << last.out;
    EXPECT_EQ(testing::slurp(box.project / "AGENTS.md"), "# Mine\n");
  }
}

// A Claude Code settings file with comments is one Claude Code does not read: init refuses
// to register the hook in it and changes nothing.
TEST(AgentIntegration, ClaudeSettingsWithCommentsAreRefused) {
  Scratch box;
  testing::write_file(box.home / ".claude/settings.json", "{\n  // mine\n  \"model\": \"x\"\n}\n");
  auto before = box.snapshot();
  RunResult install = box.vesk({"init", "--yes"});
  EXPECT_NE(install.status, 0);
  EXPECT_NE(install.err.find("holds comments, which Claude Code does not read"), std::string::npos) << install.err;
  EXPECT_EQ(install.out.find("Done!"), std::string::npos) << install.out;
  EXPECT_EQ(box.snapshot(), before);
}

// Copilot CLI's folder is ~/.copilot, or COPILOT_HOME.
TEST(AgentIntegration, MissingCopilotFolderIsNamedAsCopilotNamesIt) {
  Scratch box;
  fs::remove_all(box.home / ".copilot");
  RunResult missing = box.vesk({"init", "--yes", "--agent", "copilot-cli"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("config dir not found: " + (box.home / ".copilot").string()), std::string::npos)
      << missing.err;
  fs::create_directories(box.root.path() / "copilot-home");
  std::vector<std::pair<std::string, std::string>> env = box.env();
  env.emplace_back("COPILOT_HOME", (box.root.path() / "copilot-home").string());
  RunResult moved = testing::run_vesk({"init", "--yes", "--agent", "copilot"}, testing::with_env(env, box.project.string()));
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_TRUE(fs::exists(box.root.path() / "copilot-home/hooks/vesk.json"));
  // The guidance goes to the same folder, and nothing is made in ~/.copilot.
  EXPECT_NE(testing::slurp(box.root.path() / "copilot-home/copilot-instructions.md").find("vesk"), std::string::npos);
  EXPECT_FALSE(fs::exists(box.home / ".copilot"));
}

}  // namespace
}  // namespace vesk
