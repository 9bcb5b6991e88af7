// `vesk init` and `vesk agents` run as programs, with every home-like variable in a scratch dir.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "../run_vesk.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;
using testing::run_vesk;
using testing::slurp;
using testing::with_env;
using testing::write_file;

struct Sandbox {
  TempDir root;
  fs::path home = root.path() / "home";
  fs::path project = root.path() / "my $(proj)";
  Sandbox() {
    fs::create_directories(home);
    fs::create_directories(project);
  }
  RunResult run(std::vector<std::string> args) const {
    return run_vesk(args, with_env({{"HOME", home.string()},
                                    {"CLAUDE_CONFIG_DIR", (home / ".claude").string()},
                                    {"CODEX_HOME", (home / ".codex").string()},
                                    {"OPENCODE_CONFIG_DIR", (home / ".config/opencode").string()},
                                    {"VESK_PROJECTS_DIR", (home / ".claude/projects").string()},
                                    {"VESK_OPENCODE_DIR", ".opencode"}},
                                   project.string()));
  }
  // Every regular file and its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      if (entry.is_regular_file()) files[entry.path().string()] = slurp(entry.path());
    }
    return files;
  }
};

TEST(InitCli, ArgumentsAndTerminal) {
  Sandbox box;
  RunResult help = box.run({"init", "--bogus", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk init\n\n  Install vesk as an agent hook"));
  RunResult unknown = box.run({"init", "--agent=cursor", "--yes"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown flag: '--agent=cursor'"), std::string::npos);
  RunResult missing = box.run({"init", "--yes", "--agent"});
  EXPECT_NE(missing.err.find("missing value for --agent\nSupported: claude-code, codex, gemini, "
                             "copilot, cursor, opencode"),
            std::string::npos);
  RunResult no_tty = box.run({"init"});
  EXPECT_EQ(no_tty.status, 1);
  EXPECT_NE(no_tty.err.find("error: vesk init requires an interactive terminal"), std::string::npos);
  EXPECT_TRUE(box.snapshot().empty());
}

TEST(InitCli, EveryAgentAndScopeInstallsIdempotentlyAndUninstallsToTheOriginalBytes) {
  const std::string agents[] = {"claude-code", "codex", "gemini", "copilot", "cursor", "opencode"};
  for (const std::string& agent : agents) {
    for (bool project : {false, true}) {
      for (bool with_user_files : {false, true}) {
        Sandbox box;
        for (const char* dir : {".codex", ".gemini", ".github", ".config/Cursor", ".opencode"}) {
          fs::create_directories(box.home / dir);
        }
        if (with_user_files) {
          fs::create_directories(box.home / ".claude");
          write_file(box.home / ".claude" / "settings.json", "{\"model\": \"x\"}\n");
          write_file(box.home / ".gemini" / "settings.json", "{\"model\": \"x\"}\n");
          write_file(box.project / "CLAUDE.md", "# Mine\n");
          write_file(box.project / "AGENTS.md", "# Mine\n");
        }
        auto before = box.snapshot();
        std::vector<std::string> args = {"init", "--yes", "--agent", agent};
        if (project) args.push_back("--project");
        std::string label = agent + (project ? " project" : " global") +
                            (with_user_files ? " with files" : "");

        RunResult first = box.run(args);
        ASSERT_EQ(first.status, 0) << label << first.err;
        bool supported = agent != "codex" && agent != "opencode";
        EXPECT_EQ(first.out.find("vesk is now active") != std::string::npos, supported) << label;
        auto installed = box.snapshot();
        RunResult second = box.run(args);
        ASSERT_EQ(second.status, 0) << label;
        EXPECT_NE(second.out.find("Already up to date"), std::string::npos) << label;
        EXPECT_EQ(box.snapshot(), installed) << label;

        args.push_back("--uninstall");
        RunResult removed = box.run(args);
        ASSERT_EQ(removed.status, 0) << label << removed.err;
        auto after = box.snapshot();
        // The settings file vesk created stays as "{}"; everything else is as it was.
        for (auto& [path, bytes] : after) {
          if (path.ends_with("settings.json") && bytes == "{}\n" && !before.contains(path)) {
            bytes = "<created>";
          }
          if (path.ends_with("settings.json.bak")) bytes = "<backup>";
        }
        std::erase_if(after, [](const auto& item) {
          return item.second == "<created>" || item.second == "<backup>";
        });
        for (auto& [path, bytes] : before) {
          if (!path.ends_with("settings.json")) continue;
          // Re-emitted with sorted keys and two-space indentation.
          EXPECT_NE(after[path].find("\"model\": \"x\""), std::string::npos) << label;
          after[path] = bytes;
        }
        EXPECT_EQ(after, before) << label;
      }
    }
  }
}

TEST(InitCli, AgentsSeesWhatInitInstalled) {
  for (const std::string agent : {"gemini", "copilot", "cursor", "claude-code"}) {
    Sandbox box;
    fs::create_directories(box.home / ".gemini");
    fs::create_directories(box.home / ".config" / "Cursor");
    std::vector<std::string> args = {"init", "--yes", "--agent", agent};
    if (agent == "copilot") args.push_back("--project");
    ASSERT_EQ(box.run(args).status, 0) << agent;
    RunResult report = box.run({"agents", "--json"});
    ASSERT_EQ(report.status, 0);
    auto at = report.out.find("\"cli_name\": \"" + agent + "\"");
    ASSERT_NE(at, std::string::npos);
    std::string row = report.out.substr(at, report.out.find("\"name\"", at) - at);
    EXPECT_NE(row.find("\"status\": \"installed\""), std::string::npos) << agent << row;
    EXPECT_NE(row.find("\"integrity\": \"ok\""), std::string::npos) << agent << row;
  }
}

TEST(InitCli, TamperedScriptIsRepairedByInitAndGuardsUninstall) {
  Sandbox box;
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  fs::path script = box.home / ".claude" / "hooks" / "vesk-rewrite.sh";
  std::string good = slurp(script);
  write_file(script, good + "echo tampered\n");
  fs::create_directories(box.home / ".claude" / "projects");
  RunResult agents = box.run({"agents"});
  EXPECT_NE(agents.out.find("hooks: installed (integrity: tampered, v2.5.0)"), std::string::npos);
  RunResult refused = box.run({"init", "--yes", "--uninstall"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "warning: hook script has been modified since installation\n"
            "hint: use --force to uninstall anyway\n");
  RunResult repaired = box.run({"init", "--yes"});
  EXPECT_EQ(repaired.status, 0);
  EXPECT_EQ(repaired.out.find("Already up to date"), std::string::npos);
  EXPECT_EQ(slurp(script), good);
}

TEST(InitCli, CodexWithoutConfigDirAndDryRun) {
  Sandbox box;
  RunResult codex = box.run({"init", "--yes", "--agent", "codex"});
  EXPECT_EQ(codex.status, 1);
  EXPECT_NE(codex.err.find("Codex CLI does not appear to be installed (config dir not found: "),
            std::string::npos);
  RunResult dry = box.run({"init", "--yes", "--dry-run", "--agent", "cursor", "--project"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_NE(dry.out.find("  [dry-run] Would create hook script: "), std::string::npos);
  EXPECT_NE(dry.out.find("  [dry-run] Would inject guidance into .cursor/rules/vesk.mdc"),
            std::string::npos);
  EXPECT_TRUE(box.snapshot().empty());
}

// SIGKILL at random moments of installs and uninstalls: each file is always whole, old or new.
TEST(InitCli, KilledAnywhereLeavesEveryFileOldOrNew) {
  Sandbox box;
  fs::create_directories(box.home / ".claude");
  fs::path settings = box.home / ".claude" / "settings.json";
  std::string original = "{\"model\": \"x\"}\n";
  write_file(settings, original);
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  std::string installed = slurp(settings);
  fs::path script = box.home / ".claude" / "hooks" / "vesk-rewrite.sh";
  std::string script_text = slurp(script);
  ASSERT_EQ(box.run({"init", "--yes", "--uninstall"}).status, 0);
  std::string uninstalled = slurp(settings);

  for (int round = 0; round < 60; ++round) {
    bool uninstall = round % 2 == 1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", box.home.c_str(), 1);
      ::setenv("CLAUDE_CONFIG_DIR", (box.home / ".claude").c_str(), 1);
      ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
      if (::chdir(box.project.c_str()) != 0) ::_exit(126);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (uninstall) {
        ::execl(VESK_BINARY, VESK_BINARY, "init", "--yes", "--uninstall", nullptr);
      } else {
        ::execl(VESK_BINARY, VESK_BINARY, "init", "--yes", nullptr);
      }
      ::_exit(127);
    }
    ::usleep(static_cast<useconds_t>((round * 397) % 6000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::string now = slurp(settings);
    EXPECT_TRUE(now == installed || now == uninstalled || now == original) << round << now;
    if (fs::exists(script)) {
      EXPECT_EQ(slurp(script), script_text) << round;
    }
    fs::path guidance = box.home / ".claude" / "CLAUDE.md";
    if (fs::exists(guidance)) {
      std::string text = slurp(guidance);
      EXPECT_TRUE(text.empty() || text.ends_with("<!-- vesk-end -->\n")) << round;
    }
  }
}

}  // namespace
}  // namespace vesk
