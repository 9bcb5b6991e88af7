// The hook scripts `vesk init` installs, run as the agents run them (through /bin/sh -c): they
// never block a command. Whatever goes wrong with vesk, the script exits 0 with no reply.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "../held_input_run.hpp"
#include "../run_vesk.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;

constexpr const char* SYSTEM_PATH = "/usr/bin:/bin";

RunResult run_shell(const std::string& command, const std::string& path, const std::string& input,
                    const fs::path& home) {
  testing::RunOptions options = testing::with_env({{"PATH", path},
                                                   {"HOME", home.string()},
                                                   {"VESK_CACHE_DIR", (home / "cache").string()},
                                                   {"CLAUDE_CONFIG_DIR", (home / ".claude").string()},
                                                   {"GEMINI_CLI_TRUST_WORKSPACE", "true"}});
  options.stdin_text = input;
  // Below a shell started as "claude", standing in for Claude Code, whose command line the
  // hook reads; the other agents' hooks do not look.
  fs::path agent = home.parent_path() / "agent/claude";
  fs::create_directories(agent.parent_path());
  std::error_code ec;
  if (!fs::is_symlink(agent, ec)) fs::create_symlink("/bin/sh", agent);
  options.program = agent.string();
  return testing::run_vesk({"-c", command + "; exit $?"}, options);
}

std::string payload_for(std::string_view agent, std::string_view command) {
  if (agent == "copilot") return nlohmann::json{{"toolName", "bash"}, {"toolArgs", {{"command", command}}}}.dump();
  if (agent == "cursor") {
    return nlohmann::json{{"hook_event_name", "preToolUse"}, {"tool_name", "Shell"},
                          {"tool_input", {{"command", command}}}}.dump();
  }
  return nlohmann::json{{"tool_input", {{"command", command}}}, {"permission_mode", "default"}}.dump();
}

// Installs the agent's hook in a scratch home and gives the command the agent would run.
struct InstalledHook {
  TempDir root;
  fs::path home = root.path() / "home";
  std::string agent;
  std::string command;

  explicit InstalledHook(std::string name) : agent(std::move(name)) {
    fs::create_directories(home / ".gemini");
    fs::create_directories(home / ".cursor");
    fs::create_directories(home / ".copilot");
    RunResult init = testing::run_vesk(
        {"init", "--agent", agent, "--yes", "--no-guidance"},
        testing::with_env({{"HOME", home.string()}, {"CLAUDE_CONFIG_DIR", (home / ".claude").string()}},
                          root.path().string()));
    EXPECT_EQ(init.status, 0) << init.err;
    const char* script = agent == "claude-code" ? ".claude" : agent == "copilot" ? ".copilot" : agent == "gemini" ? ".gemini" : ".cursor";
    command = (home / script / "hooks/vesk-rewrite.sh").string();
  }
  fs::path bin(const std::string& vesk_text) const {
    fs::path dir = root.path() / "bin";
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing::write_file(dir / "vesk", vesk_text);
    fs::permissions(dir / "vesk", fs::perms::owner_all);
    return dir;
  }
  RunResult run(const std::string& path) const {
    return run_shell(command, path, payload_for(agent, "git status"), home);
  }
};

TEST(HookScriptFailsOpen, EveryAgentsScriptIsSilentWhenVeskIsMissingFailsOrChatters) {
  for (const char* agent : {"claude-code", "gemini", "copilot", "cursor"}) {
    InstalledHook hook(agent);
    struct Case {
      const char* what;
      std::string vesk;  // the program found as `vesk`; empty: none on PATH
      bool text_is_approval = false;  // only where the agent reads any text as one (Gemini CLI)
    };
    const std::vector<Case> cases = {
        {"missing or moved", ""},
        {"fails", "#!/bin/sh\necho 'vesk: broken' >&2\nexit 3\n"},
        {"fails as a usage error", "#!/bin/sh\nexit 2\n"},
        {"crashes", "#!/bin/sh\nkill -SEGV $$\n"},
        {"is killed", "#!/bin/sh\nkill -KILL $$\n"},
        {"prints a warning, no reply", "#!/bin/sh\necho 'warning: old config'\n", true},
        {"cannot run", "#!/nonexistent/interpreter\n"},
    };
    for (const Case& c : cases) {
      if (c.text_is_approval && std::string_view(agent) != "gemini") continue;
      std::string path = c.vesk.empty() ? (hook.root.path() / "nothing").string() + ":" + SYSTEM_PATH
                                        : hook.bin(c.vesk).string() + ":" + SYSTEM_PATH;
      RunResult run = hook.run(path);
      EXPECT_EQ(run.status, 0) << agent << ": " << c.what;
      EXPECT_EQ(run.out, "") << agent << ": " << c.what;
      EXPECT_EQ(run.err, "") << agent << ": " << c.what;
    }
    // Moved away: the PATH still names a link to where it was.
    fs::path moved = hook.bin("");
    fs::remove(moved / "vesk");
    fs::create_symlink(hook.root.path() / "gone/vesk", moved / "vesk");
    RunResult dangling = hook.run(moved.string() + ":" + SYSTEM_PATH);
    EXPECT_EQ(dangling.status, 0) << agent;
    EXPECT_EQ(dangling.out + dangling.err, "") << agent;
    // A stray line on standard error never reaches the agent; the reply does, alone.
    std::string reply = R"({"hookSpecificOutput":{}})";
    RunResult chatty = hook.run(hook.bin("#!/bin/sh\necho 'note: slow disk' >&2\necho '" + reply + "'\n").string() + ":" +
                                SYSTEM_PATH);
    EXPECT_EQ(chatty.status, 0) << agent;
    EXPECT_EQ(chatty.out, reply + "\n") << agent;
    EXPECT_EQ(chatty.err, "") << agent;
  }
}

TEST(HookScriptFailsOpen, RealVeskRepliesAndEndsItselfWhenItsInputNeverEnds) {
  InstalledHook hook("claude-code");
  fs::path dir = hook.root.path() / "real";
  fs::create_directories(dir);
  fs::create_symlink(VESK_BINARY, dir / "vesk");
  RunResult served = hook.run(dir.string() + ":" + SYSTEM_PATH);
  EXPECT_EQ(served.status, 0);
  EXPECT_NE(served.out.find(R"("command":"vesk git status")"), std::string::npos) << served.out << served.err;
  // The script needs no program but vesk (no `timeout`, none of coreutils).
  RunResult served_alone = hook.run(dir.string());
  EXPECT_EQ(served_alone.out, served.out);

  // As an agent runs it, its standard input a pipe the agent holds open with a cut payload in
  // it: vesk ends itself at its time limit.
  testing::HeldInputRun held = testing::run_with_held_input(
      {"/bin/sh", "-c", hook.command},
      {{"PATH", dir.string() + ":" + SYSTEM_PATH}, {"HOME", hook.home.string()},
       {"VESK_CACHE_DIR", (hook.home / "cache").string()}, {"CLAUDE_CONFIG_DIR", (hook.home / ".claude").string()}},
      "{\"tool_input\":", true, true);
  EXPECT_EQ(held.status, 0);
  EXPECT_EQ(held.printed, "");
  // The bound only tells a hang from a loaded machine.
  EXPECT_GE(held.lived, std::chrono::milliseconds(4900));
  EXPECT_LT(held.lived, std::chrono::seconds(60));
  // Written from the alarm's handler, stamped as every other line of the log.
  static const std::regex line(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] hook processing timed out after 5s, exiting\n)");
  EXPECT_TRUE(std::regex_match(testing::slurp(hook.home / "cache/hook.log"), line))
      << testing::slurp(hook.home / "cache/hook.log");
}

// Gemini CLI's escapeShellArg for bash (shell-quote's quote()): the value it puts in place
// of $GEMINI_PROJECT_DIR before it runs the command line.
std::string gemini_quoted(const std::string& text) {
  static const std::regex blank_or_quote(R"(["\s\\])");
  static const std::regex has_single(R"(')");
  static const std::regex needs_double(R"(["'\s])");
  if (std::regex_search(text, blank_or_quote) && !std::regex_search(text, has_single)) return "'" + text + "'";
  if (std::regex_search(text, needs_double)) {
    return "\"" + std::regex_replace(text, std::regex(R"((["\\$`!]))"), R"(\$1)") + "\"";
  }
  return std::regex_replace(text, std::regex(R"(([#!"$&'()*,:;<=>?@\[\\\]^`{|}]))"), R"(\$1)");
}

TEST(HookScriptFailsOpen, GeminiProjectCommandRunsWhateverThePathHolds) {
  for (const char* name : {"my proj", "me@work", "it's", "cost$HOME", "a b@c'd$e"}) {
    TempDir root;
    fs::path project = root.path() / name;
    fs::path home = root.path() / "home";
    fs::create_directories(project);
    fs::create_directories(home / ".gemini/policies");
    // Gemini rewrites only known-safe lines, under vesk's policy file (the user-wide install's).
    testing::write_file(home / ".gemini/policies/vesk.toml", gemini_vesk_policy_text());
    RunResult init = testing::run_vesk({"init", "--agent", "gemini", "--project", "--yes", "--no-guidance"},
                                       testing::with_env({{"HOME", home.string()}}, project.string()));
    ASSERT_EQ(init.status, 0) << init.err;
    nlohmann::json settings = nlohmann::json::parse(testing::slurp(project / ".gemini/settings.json"));
    std::string command = settings["hooks"]["BeforeTool"][0]["hooks"][0]["command"];
    const std::string variable = "$GEMINI_PROJECT_DIR";
    ASSERT_EQ(command.find(variable), 0u) << command;
    command.replace(0, variable.size(), gemini_quoted(project.string()));

    RunResult without = run_shell(command, (root.path() / "none").string() + ":" + SYSTEM_PATH,
                                  payload_for("gemini", "git status"), home);
    EXPECT_EQ(without.status, 0) << name << ": " << command << "\n" << without.err;
    EXPECT_EQ(without.out + without.err, "") << name;

    fs::create_directories(root.path() / "bin");
    fs::create_symlink(VESK_BINARY, root.path() / "bin/vesk");
    RunResult with = run_shell(command, (root.path() / "bin").string() + ":" + SYSTEM_PATH,
                               payload_for("gemini", "git status"), home);
    EXPECT_EQ(with.status, 0) << name;
    EXPECT_NE(with.out.find(R"("tool_input":{"command":"vesk git status"})"), std::string::npos) << name << with.out;
  }
}

}  // namespace
}  // namespace vesk
