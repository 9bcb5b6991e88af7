// Gemini CLI judges a rewritten call by its own policy engine: the hook rewrites a line only
// where vesk can show the rewrite gets the original's decision. Each case builds the files
// Gemini would read (settings of every level, policy files of every tier, folder trust) in a
// scratch home and asks the built hook.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "cmd/hook/gemini_vesk_policy.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A scratch tree with a home holding .gemini, a project folder and a system folder. Each World is
// built with vesk's policy installed and the project trusted, so the base case rewrites.
struct World {
  testing::TempDir dir;
  fs::path home() const { return dir.path() / "home"; }
  fs::path gemini() const { return home() / ".gemini"; }
  fs::path project() const { return dir.path() / "proj"; }
  fs::path system_dir() const { return dir.path() / "etc"; }

  World() {
    fs::create_directories(project());
    fs::create_directories(gemini() / "policies");
    fs::create_directories(system_dir());
    testing::write_file(gemini() / "policies" / "vesk.toml", gemini_vesk_policy_text());
    trust(R"({")" + project().string() + R"(":"TRUST_FOLDER"})");
  }
  // Replaces the whole trust file, so each call drops the one before.
  void trust(const std::string& text) const { testing::write_file(gemini() / "trustedFolders.json", text); }
  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    testing::write_file(file, text);
  }

  // True when the hook rewrote the line.
  // `gemini_flags`: the hook runs below a process named gemini with these arguments.
  bool rewrites(std::string_view command, std::vector<std::pair<std::string, std::string>> extra = {},
                std::optional<std::vector<std::string>> gemini_flags = std::nullopt) const {
    // Gemini's home, project and system settings all point into the scratch tree. PATH starts with
    // the built binary's folder, so the launcher script's plain `vesk` runs that build.
    std::vector<std::pair<std::string, std::string>> env{
        {"HOME", home().string()},
        {"GEMINI_CLI_HOME", home().string()},
        {"GEMINI_PROJECT_DIR", project().string()},
        {"GEMINI_CLI_SYSTEM_SETTINGS_PATH", (system_dir() / "settings.json").string()},
        {"GEMINI_CLI_SYSTEM_DEFAULTS_PATH", ""},
        {"GEMINI_CLI_TRUST_WORKSPACE", ""},
        {"GEMINI_SANDBOX", ""},
        {"VESK_CACHE_DIR", (dir.path() / "cache").string()},
        {"PATH", fs::path(VESK_BINARY).parent_path().string() + ":/usr/bin:/bin"}};
    // Extra pairs are appended after these defaults.
    for (auto& pair : extra) env.push_back(std::move(pair));
    testing::RunOptions options = testing::with_env(env);
    // The hook's input: a BeforeTool event for the shell tool, with the project as its working
    // folder.
    options.stdin_text = nlohmann::json{{"hook_event_name", "BeforeTool"},
                                        {"tool_name", "run_shell_command"},
                                        {"cwd", project().string()},
                                        {"tool_input", {{"command", command}, {"description", "d"}}}}
                             .dump();
    std::vector<std::string> args = {"rewrite", "--hook", "--agent", "gemini"};
    // With flags, a shell script named gemini runs the hook as its child, so the hook sees a
    // parent process named gemini. The flags become the script's own arguments, and the script
    // ignores them.
    if (gemini_flags) {
      fs::path launcher = dir.path() / "launcher" / "gemini";
      fs::create_directories(launcher.parent_path());
      testing::write_file(launcher, "#!/bin/sh\nvesk rewrite --hook --agent gemini\nexit 0\n");
      fs::permissions(launcher, fs::perms::owner_all);
      options.program = launcher.string();
      args = *gemini_flags;
    }
    testing::RunResult run = testing::run_vesk(args, options);
    EXPECT_EQ(run.status, 0);
    // An empty reply means the line was left as written.
    if (run.out.empty()) return false;
    nlohmann::json reply = nlohmann::json::parse(run.out);
    // Never a decision: Gemini's own engine judges the rewrite, and every argument travels.
    EXPECT_FALSE(reply.contains("decision")) << run.out;
    EXPECT_EQ(reply["hookSpecificOutput"]["tool_input"]["description"], "d") << run.out;
    return true;
  }
};

// One World serves every case, since none changes a file.
TEST(GeminiPermission, OnlyKnownSafeSimpleCommandsAreRewritten) {
  World world;
  struct Case {
    const char* command;
    bool rewritten;
  };
  const Case cases[] = {
      {"git status", true},
      {"git diff --cached", true},
      {"git log -n 5 --oneline", true},
      {"ls -la src", true},
      {"grep -rn \"foo bar\" src", true},
      {"find . -name '*.js'", true},
      {"cargo test", false},                 // Gemini asks: the rewrite would be allowed
      {"npm install", false},
      {"git status > out.txt", false},       // redirection
      {"git status 2>/dev/null", false},
      {"git status && ls -la", false},       // compound: each part judged alone
      {"git diff | less", false},
      {"git diff --output=patch.txt", false},  // excluded flags
      {"git log -c", false},
      {"find . -name x -delete", false},
      {"/usr/bin/git status", false},        // argv[0] must be exact
      {"\"git\" status", false},
      {"GIT_PAGER=cat git log", false},
      {"git status # check", false},
      {"vesk git status", false},
      {"git log --grep=\"fix it\" --oneline", true},
      {"git status ", false},                // white space around: Gemini judges it otherwise
      {" git status", false},
      {"git log --paginate", false},         // the rest of Gemini's git exclusions
      {"git log --exec=x", false},
      {"git status --config-env=a=B", false},
      {"git log -cfoo", false},
      {"git log \"-c\"", false},
      {"grep -rn 'a\\b' src", false},      // an escape in the JSON text
      {"find . -name x -execdir y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(world.rewrites(c.command), c.rewritten) << c.command;
}

// Each case writes one file into a fresh World, so no case sees another's file.
TEST(GeminiPermission, AnyRuleOrListTouchingTheCallLeavesItAlone) {
  struct Case {
    const char* what;
    const char* file;  // below the scratch folder
    const char* text;
    const char* command;
    bool rewritten;
  };
  const Case cases[] = {
      {"deny policy on curl", "home/.gemini/policies/no-net.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = [\"curl\", \"wget\", \"git push\"]\n"
       "decision = \"deny\"\npriority = 500\n",
       "git status", true},
      {"deny policy on git", "home/.gemini/policies/no-git.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = \"git\"\ndecision = \"deny\"\npriority = 1\n",
       "git status", false},
      {"auto-saved approval", "home/.gemini/policies/auto-saved.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = \"ls\"\ndecision = \"allow\"\npriority = 950\n",
       "ls -la", false},
      {"auto-saved rule on vesk itself", "home/.gemini/policies/auto-saved.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = \"vesk\"\ndecision = \"allow\"\npriority = 950\n",
       "git status", false},
      {"regex rule", "home/.gemini/policies/r.toml",
       "# comment\n[[rule]]\ntoolName = 'run_shell_command'\ncommandRegex = '''git (status|log)'''\n"
       "decision = \"ask_user\"\npriority = 10\nmodes = [\"plan\"]\n",
       "git log", false},
      {"regex rule elsewhere", "home/.gemini/policies/r.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\ncommandRegex = \"rm .*\"\ndecision = \"deny\"\npriority = 10\n",
       "git status", true},
      {"rule on another tool", "home/.gemini/policies/w.toml",
       "[[rule]]\ntoolName = \"write_file\"\ndecision = \"ask_user\"\npriority = 10\n", "git status", true},
      {"wildcard tool rule", "home/.gemini/policies/w.toml",
       "[[rule]]\ntoolName = \"*\"\ndecision = \"ask_user\"\npriority = 10\n", "git status", false},
      {"policy file Gemini would refuse", "home/.gemini/policies/bad.toml", "[[rule]\n", "git status", false},
      {"admin policy", "etc/policies/admin.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\ndecision = \"deny\"\npriority = 1\n", "git status", false},
      {"extension policy", "home/.gemini/extensions/ext/policies/p.toml",
       "[[rule]]\ntoolName = \"run_shell_command\"\nargsPattern = \"status\"\ndecision = \"deny\"\npriority = 1\n",
       "git status", false},
      {"policyPaths replaces the user folder", "home/.gemini/settings.json",
       R"j({"policyPaths": ["/opt/policies"]})j", "git status", false},
      {"tools.core", "home/.gemini/settings.json",
       R"j({"tools": {"core": ["run_shell_command(git)", "read_file"]}})j", "git status", false},
      {"tools.allowed with a shell entry", "home/.gemini/settings.json",
       R"j({"tools": {"allowed": ["run_shell_command(git)"]}})j", "git status", false},
      {"tools.allowed without one", "home/.gemini/settings.json",
       "{\n  // reads are fine\n  \"tools\": {\"allowed\": [\"read_file\"]}\n}\n", "git status", true},
      {"tools.exclude", "home/.gemini/settings.json", R"j({"tools": {"exclude": ["run_shell_command"]}})j",
       "git status", false},
      {"tools.confirmationRequired", "home/.gemini/settings.json",
       R"j({"tools": {"confirmationRequired": ["$SHELL_TOOL"]}})j", "git status", false},
      {"system settings moved by its variable", "etc/settings.json", R"j({"tools": {"core": ["read_file"]}})j",
       "git status", false},
      {"system defaults beside them", "etc/system-defaults.json", R"j({"tools": {"exclude": ["run_shell_command"]}})j",
       "git status", false},
      {"workspace settings", "proj/.gemini/settings.json", R"j({"tools": {"core": ["read_file"]}})j", "git status",
       false},
      {"invalid settings", "home/.gemini/settings.json", R"j({"tools": )j", "git status", false},
      {"untrusted folder", "home/.gemini/trustedFolders.json", "{}", "git status", false},
      {"folder trust off", "home/.gemini/settings.json", R"j({"security": {"folderTrust": {"enabled": false}}})j",
       "git status", true},
      {"vesk's policy file changed", "home/.gemini/policies/vesk.toml", "# emptied\n", "git status", false},
      {"linked extension: its source's policies", "home/.gemini/extensions/ln/.gemini-extension-install.json",
       R"j({"type": "link", "source": "SCRATCH/linked"})j", "git status", true},
      {"linked extension with a relative source", "home/.gemini/extensions/ln/.gemini-extension-install.json",
       R"j({"type": "link", "source": "linked"})j", "git status", false},
      {"unreadable install record", "home/.gemini/extensions/ln/.gemini-extension-install.json", "{", "git status",
       false},
  };
  for (const Case& c : cases) {
    World world;
    std::string text = c.text;
    // 7 is the length of "SCRATCH". The placeholder becomes the scratch folder's absolute path,
    // for the linked-extension case.
    if (auto at = text.find("SCRATCH"); at != std::string::npos) text.replace(at, 7, world.dir.path().string());
    world.write(world.dir.path() / c.file, text);
    // SHELL_TOOL is set for every case so that the "$SHELL_TOOL" entry in the confirmationRequired
    // case has a value.
    EXPECT_EQ(world.rewrites(c.command, {{"SHELL_TOOL", "run_shell_command"}}), c.rewritten) << c.what;
  }
}

// The cases share one World, and each rewrites the trust file before asking.
TEST(GeminiPermission, FolderTrustAsGeminiDecidesIt) {
  World world;
  fs::path parent = world.project().parent_path();
  struct Case {
    std::string trusted_folders;
    std::string trust_variable;
    bool rewritten;
  };
  const std::string project = world.project().string();
  const Case cases[] = {
      {"{}", "true", true},
      {R"({")" + project + R"(":"TRUST_FOLDER"})", "false", false},
      {R"({")" + project + R"(/x":"TRUST_PARENT"})", "", true},
      {R"({")" + parent.string() + R"(":"TRUST_FOLDER",")" + project + R"(":"DO_NOT_TRUST"})", "", false},
      {R"({")" + parent.string() + R"(":"DO_NOT_TRUST",")" + project + R"(":"TRUST_FOLDER"})", "", true},
      {R"({")" + project + R"(-other":"TRUST_FOLDER"})", "", false},
  };
  for (const Case& c : cases) {
    world.trust(c.trusted_folders);
    EXPECT_EQ(world.rewrites("git status", {{"GEMINI_CLI_TRUST_WORKSPACE", c.trust_variable}}), c.rewritten)
        << c.trusted_folders << " " << c.trust_variable;
  }
  // A GEMINI_SANDBOX value stops the rewrite even with the project trusted.
  EXPECT_FALSE(world.rewrites("git status", {{"GEMINI_SANDBOX", "docker"}}));
}

// Gemini asks about git lines only in a folder it does not trust; the longest key of its
// file, as written and with comments, decides; an IDE may decide instead.
TEST(GeminiPermission, TrustMattersForGitLinesAlone) {
  World world;
  const std::string project = world.project().string();
  // The second key names the project's parent through "..", yet it is the longer key, so it
  // decides and the folder counts as untrusted.
  world.trust("{\n  // the project, then its parent written longer\n  \"" + project + "\": \"TRUST_FOLDER\",\n  \"" +
              project + "/..\": \"DO_NOT_TRUST\"\n}\n");
  EXPECT_FALSE(world.rewrites("git status"));
  // Lines that do not name git are rewritten even in the untrusted folder.
  EXPECT_TRUE(world.rewrites("ls -la src"));
  EXPECT_FALSE(world.rewrites("grep -r time git"));  // "git" after "time" is a git command to Gemini
  world.trust("{\n  // trusted\n  \"" + project + "\": \"TRUST_FOLDER\"\n}\n");
  EXPECT_TRUE(world.rewrites("git status"));
  // An IDE server port alone stops the rewrite of a git line, even with the project trusted.
  EXPECT_FALSE(world.rewrites("git status", {{"GEMINI_CLI_IDE_SERVER_PORT", "4242"}}));
  EXPECT_TRUE(world.rewrites("git status", {{"GEMINI_CLI_TRUST_WORKSPACE", "1"}}));  // neither true nor false
}

// A linked extension's rules are read where Gemini reads them: the source's policies folder.
TEST(GeminiPermission, LinkedExtensionRulesAreReadAtTheSource) {
  World world;
  // The link's target lies outside the extensions folder, and at first it has no policies folder.
  fs::path source = world.dir.path() / "linked";
  world.write(world.gemini() / "extensions" / "ln" / ".gemini-extension-install.json",
              nlohmann::json{{"type", "link"}, {"source", source.string()}}.dump());
  EXPECT_TRUE(world.rewrites("git status"));
  // A deny rule on git at the source stops git lines only; ls is still rewritten.
  world.write(source / "policies" / "p.toml",
              "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = \"git\"\ndecision = \"deny\"\npriority = 1\n");
  EXPECT_FALSE(world.rewrites("git status"));
  EXPECT_TRUE(world.rewrites("ls -la"));
}

// Flags of the running Gemini CLI that no file shows: another policy folder, an allowlist,
// admin policies, a sandbox. The approval mode needs no look: vesk's rules follow each mode.
TEST(GeminiPermission, FlagsOfTheRunningGeminiThatNoFileShows) {
  World world;
  using Flags = std::vector<std::string>;
  // An empty flag list means the launcher runs with no arguments; the hook still rewrites.
  EXPECT_TRUE(world.rewrites("git status", {}, Flags{}));
  EXPECT_TRUE(world.rewrites("git status", {}, Flags{"--approval-mode", "yolo"}));
  // Each of these flags alone stops the rewrite, unlike --approval-mode.
  for (const Flags& flags : {Flags{"--allowed-tools", "run_shell_command(git)"}, Flags{"--policy=/opt/p"},
                             Flags{"--admin-policy", "/opt/a"}, Flags{"-s"}}) {
    EXPECT_FALSE(world.rewrites("git status", {}, flags)) << flags.front();
  }
}

}  // namespace
}  // namespace vesk
