// What `vesk init` writes where, and that uninstall takes back only what install created, byte
// for byte; run as a program in a scratch home.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include <fmt/format.h>

#include "../run_vesk.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;
using testing::slurp;
using testing::write_file;

struct Home {
  TempDir root;
  // Members are set up in order, so `root` exists before `home` and `project` take their paths
  // from it; moving these fields above `root` would read a temporary that does not exist yet.
  fs::path home = root.path() / "home";
  fs::path project = root.path() / "proj";
  Home() {
    fs::create_directories(home);
    fs::create_directories(project);
  }
  // Points HOME and each agent's config variable into the scratch home and runs vesk in the
  // project. Any write outside those two folders, or into the real user's folders, would then show
  // up. `extra` adds further variables after the fixed ones.
  RunResult run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> extra = {}) const {
    std::vector<std::pair<std::string, std::string>> env{{"HOME", home.string()},
                                                         {"CLAUDE_CONFIG_DIR", (home / ".claude").string()},
                                                         {"CODEX_HOME", (home / ".codex").string()},
                                                         {"OPENCODE_CONFIG_DIR", (home / ".config/opencode").string()}};
    env.insert(env.end(), extra.begin(), extra.end());
    return testing::run_vesk(args, testing::with_env(env, project.string()));
  }
  // Maps every path below `below` to its bytes, or to "<dir>" for a folder. Comparing two such
  // snapshots catches a file or folder that was added, removed or changed.
  std::map<std::string, std::string> files(const fs::path& below) const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(below)) {
      found[entry.path().string()] = entry.is_regular_file() ? slurp(entry.path()) : "<dir>";
    }
    return found;
  }
};

// Each agent gets a fresh box, so one agent's install or uninstall cannot hide another's
// leftovers.
TEST(InitOwnership, UserScopeWritesInTheAgentsOwnFoldersOnly) {
  for (const std::string agent : {"claude-code", "gemini", "copilot", "cursor", "codex", "opencode"}) {
    Home box;
    // Pre-creates the agents' config folders so each agent counts as present; without its folder,
    // init stops with status 1, as the next test shows. `.claude` is left for install to make.
    for (const char* dir : {".gemini", ".copilot", ".cursor", ".codex", ".config/opencode"}) {
      fs::create_directories(box.home / dir);
    }
    // What an earlier release wrote inline in Copilot's settings.json goes at uninstall.
    const std::string legacy = R"({"model": "x", "hooks": {"preToolUse": [{"type": "command", "bash": "/o/vesk-rewrite.sh"}]}})";
    if (agent == "copilot") write_file(box.home / ".copilot/settings.json", legacy);
    RunResult run = box.run({"init", "--agent", agent, "--yes"});
    ASSERT_EQ(run.status, 0) << agent << run.err;
    // A user-wide install must leave the project folder untouched.
    EXPECT_TRUE(fs::is_empty(box.project)) << agent;
    // The undo hint leaves out `--agent` only for claude-code. For example, "gemini" expects "To
    // undo: vesk init --agent gemini --uninstall".
    EXPECT_NE(run.out.find("To undo: vesk init" + (agent == "claude-code" ? "" : " --agent " + agent) + " --uninstall"),
              std::string::npos)
        << agent << run.out;
    if (agent == "cursor") {
      std::string note = "Note: Cursor reads no user-wide instruction file";
      EXPECT_NE(run.out.find(note), std::string::npos) << run.out;
      // The first and last match being at the same offset means the Cursor note is printed exactly
      // once.
      EXPECT_EQ(run.out.find(note), run.out.rfind(note)) << run.out;
    }
    if (agent == "copilot") {
      // Current Copilot CLI runs the user's hooks folder, not hooks inline in settings.json.
      EXPECT_TRUE(fs::exists(box.home / ".copilot/hooks/vesk.json"));
      EXPECT_TRUE(fs::exists(box.home / ".copilot/hooks/vesk-rewrite.sh"));
      // Install writes Copilot's hook into its hooks folder and leaves the legacy inline entry in
      // settings.json untouched.
      EXPECT_EQ(slurp(box.home / ".copilot/settings.json"), legacy);
      EXPECT_NE(slurp(box.home / ".copilot/hooks/vesk.json").find("\"version\": 1"), std::string::npos);
    }
    ASSERT_EQ(box.run({"init", "--agent", agent, "--yes", "--uninstall"}).status, 0) << agent;
    EXPECT_TRUE(fs::is_empty(box.project)) << agent;
    if (agent == "copilot") {
      // Uninstall takes out the legacy vesk entry but keeps the user's `model` and the now empty
      // `preToolUse` array.
      EXPECT_EQ(slurp(box.home / ".copilot/settings.json"), R"({"model": "x", "hooks": {"preToolUse": []}})");
    }
  }
}

TEST(InitOwnership, MissingAgentsAreFoundWhereTheyKeepTheirConfiguration) {
  Home box;
  // With no OpenCode config folder in the scratch home, init fails with status 1 and points at the
  // npm package.
  RunResult opencode = box.run({"init", "--agent", "opencode", "--yes"});
  EXPECT_EQ(opencode.status, 1);
  EXPECT_NE(opencode.err.find("npm install -g opencode-ai"), std::string::npos) << opencode.err;
  // The config folder alone is enough to count OpenCode as present, and its user-wide guidance
  // goes there.
  fs::create_directories(box.home / ".config/opencode");  // no ~/.opencode
  opencode = box.run({"init", "--agent", "opencode", "--yes"});
  EXPECT_EQ(opencode.status, 0) << opencode.err;
  EXPECT_TRUE(fs::exists(box.home / ".config/opencode/AGENTS.md"));
  RunResult copilot = box.run({"init", "--agent", "copilot", "--yes"});
  // Copilot's missing-agent hint names the npm package, not a `gh` extension.
  EXPECT_NE(copilot.err.find("npm install -g @github/copilot"), std::string::npos) << copilot.err;
  EXPECT_EQ(copilot.err.find("gh extension"), std::string::npos);
}

// A team's .github/hooks/vesk.json that was there before install gets its bytes back; one
// install refused is never deleted by uninstall.
TEST(InitOwnership, CopilotHookFileThatWasThereBeforeComesBackByteForByte) {
  // The variants span valid objects, blank text, non-object roots, wrong shapes under `hooks`, and
  // a trailing comma. Install may refuse some of them, but none may be lost.
  const std::vector<std::string> variants = {
      R"({"version": 1, "note": "team hooks, keep"})",
      "{}",
      "{\"version\":1}\n",
      R"({"version":1,"hooks":{}})",
      R"({"version":1,"hooks":{"preToolUse":[]}})",
      R"({"hooks":{"sessionStart":[{"type":"command","bash":"echo hi"}]}})",
      R"({"version":1,"hooks":{"preToolUse":[{"type":"command","bash":"./mine.sh"}]}})",
      "{\r\n  \"version\": 1\r\n}\r\n",
      "",
      "  \n\t",
      "null",
      "[]",
      "\"\"",
      "{\"hooks\": []}",
      R"({"hooks":{"preToolUse":{}}})",
      "{\"a\":1,}",
  };
  for (const std::string& text : variants) {
    Home box;
    fs::create_directories(box.project / ".github/hooks");
    write_file(box.project / ".github/hooks/vesk.json", text);
    // The install's status is not asserted, since refused variants fail. It only feeds the failure
    // messages below.
    RunResult install = box.run({"init", "--agent", "copilot", "--project", "--yes", "--no-guidance"});
    RunResult removed = box.run({"init", "--agent", "copilot", "--project", "--yes", "--uninstall"});
    EXPECT_EQ(removed.status, 0) << text << removed.err;
    // Whether install wrote to the file or refused it, the team's file must still exist after
    // uninstall.
    ASSERT_TRUE(fs::exists(box.project / ".github/hooks/vesk.json")) << text << "\n" << install.err << removed.out;
    EXPECT_EQ(slurp(box.project / ".github/hooks/vesk.json"), text) << install.status << install.err;
  }
}

TEST(InitOwnership, AScriptVeskNeverWroteStaysUnlessForced) {
  // The folders match where each agent's project-scope hook script lives.
  for (const auto& [agent, folder] : std::vector<std::pair<std::string, std::string>>{
           {"claude-code", ".claude"}, {"gemini", ".gemini"}, {"copilot", ".github"}}) {
    Home box;
    fs::create_directories(box.project / folder / "hooks");
    write_file(box.project / folder / "hooks/vesk-rewrite.sh", "#!/bin/sh\n# mine\n");
    // With no manifest record, uninstall does not treat the script as vesk's.
    RunResult kept = box.run({"init", "--agent", agent, "--project", "--yes", "--uninstall"});
    EXPECT_EQ(kept.status, 1) << agent;  // nothing uninstalled
    EXPECT_NE(kept.out.find("Left alone: no record of a vesk install here"), std::string::npos) << kept.out;
    EXPECT_EQ(slurp(box.project / folder / "hooks/vesk-rewrite.sh"), "#!/bin/sh\n# mine\n") << agent;
    // `--force` removes the script even without a record, but not the folder the user made.
    RunResult forced = box.run({"init", "--agent", agent, "--project", "--yes", "--uninstall", "--force"});
    EXPECT_EQ(forced.status, 0) << agent << forced.err;
    EXPECT_FALSE(fs::exists(box.project / folder / "hooks/vesk-rewrite.sh")) << agent;
    EXPECT_TRUE(fs::is_directory(box.project / folder / "hooks")) << agent;  // the user's folder
  }
}

TEST(InitOwnership, InstructionAndSettingsFilesRoundTripByteForByte) {
  struct Case {
    std::string agent;
    std::string file;  // below the project
    std::string text;
  };
  const std::vector<Case> cases = {
      {"claude-code", "CLAUDE.md", "# Team rules\nno final newline"},
      {"claude-code", "CLAUDE.md", ""},
      {"claude-code", "CLAUDE.md", "\n\n"},
      {"gemini", "GEMINI.md", "  indented\n\n\n"},
      {"codex", "AGENTS.md", "x"},
      {"copilot", ".github/copilot-instructions.md", "Be brief."},
      {"claude-code", ".claude/settings.json", ""},
      {"claude-code", ".claude/settings.json", " \n\t\n"},
      {"gemini", ".gemini/settings.json", "\n"},
      {"cursor", ".cursor/hooks.json", "   "},
  };
  // Each case starts from a pre-existing user file with awkward whitespace or no final line end.
  for (const Case& c : cases) {
    Home box;
    fs::create_directories((box.project / c.file).parent_path());
    write_file(box.project / c.file, c.text);
    // This snapshot also holds the parent folder made on the line above, so uninstall must leave
    // that folder as well.
    auto before = box.files(box.project);
    ASSERT_EQ(box.run({"init", "--agent", c.agent, "--project", "--yes"}).status, 0) << c.agent << c.file;
    // Install must really change the file, so an unchanged round trip cannot pass by install doing
    // nothing.
    EXPECT_NE(slurp(box.project / c.file), c.text) << c.file;
    RunResult removed = box.run({"init", "--agent", c.agent, "--project", "--yes", "--uninstall"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(box.files(box.project), before) << c.agent << " " << c.file << " '" << c.text << "'";
  }
}

// Forks a child that exits at once and reaps it, giving a pid whose process has already ended.
// This stands for the writer of a killed run.
pid_t finished_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(InitOwnership, TemporariesOfAKilledRunAreRemovedByTheNext) {
  Home box;
  fs::create_directories(box.home / ".claude/hooks");
  fs::create_directories(box.home / ".gemini");
  pid_t gone = finished_process();
  std::vector<fs::path> stale = {box.home / ".claude" / fmt::format(".settings.json.vesk-{}-0", gone),
                                 box.home / ".claude/hooks" / fmt::format(".vesk-rewrite.sh.vesk-{}-3", gone),
                                 box.home / ".claude" / fmt::format(".CLAUDE.md.vesk-{}-1", gone)};
  // Carries this test's own pid and a fresh time, so it looks like a run still in progress and
  // must be kept.
  fs::path live = box.home / ".claude" / fmt::format(".settings.json.vesk-{}-0", ::getpid());
  // Has a dead pid but the base name of no file init writes, so the sweep must leave it.
  fs::path other = box.home / ".claude" / fmt::format(".notes.txt.vesk-{}-0", gone);
  // A pid in use again (every run of a container may get the same one): the process that has it
  // now started after the temporary was last written, so it is not the writer.
  fs::path reused = box.home / ".claude" / fmt::format(".settings.json.vesk-{}-2", ::getpid());
  for (const fs::path& file : stale) write_file(file, "{");
  write_file(reused, "{\"partial");
  // Backdated twenty years, so the file is older than the current owner of that pid and cannot be
  // its writer.
  fs::last_write_time(reused, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
  stale.push_back(reused);
  write_file(live, "{");
  write_file(other, "mine");
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(live));   // a run still going
  EXPECT_TRUE(fs::exists(other));  // not a file init writes
  // Recreating a stale temporary checks that uninstall sweeps as well as install.
  write_file(stale[0], "{");
  ASSERT_EQ(box.run({"init", "--yes", "--uninstall"}).status, 0);
  EXPECT_FALSE(fs::exists(stale[0]));
}

TEST(InitOwnership, DryRunAndSummaryNameEveryChange) {
  Home box;
  RunResult dry = box.run({"init", "--yes", "--dry-run"});
  // The dry run names the settings file it would create and both entries it would add.
  EXPECT_NE(dry.out.find("[dry-run] Would create settings: " + (box.home / ".claude/settings.json").string() +
                         " (add PreToolUse hook and extraKnownMarketplaces.vesk"),
            std::string::npos)
      << dry.out;
  // A dry run writes nothing, not even the `.claude` folder.
  EXPECT_FALSE(fs::exists(box.home / ".claude"));
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  // The preview runs against the same installed state as the real uninstall, so both must name the
  // same pieces.
  RunResult preview = box.run({"init", "--yes", "--uninstall", "--dry-run"});
  RunResult removed = box.run({"init", "--yes", "--uninstall"});
  ASSERT_EQ(removed.status, 0);
  // Each piece install created, including the manifest's checksum file, is reported by both the
  // preview and the real removal.
  for (const char* named : {"settings.json (vesk init created it", "vesk-rewrite.sh", "vesk-claude-code.sha256",
                            "CLAUDE.md"}) {
    EXPECT_NE(preview.out.find(named), std::string::npos) << named << "\n" << preview.out;
    EXPECT_NE(removed.out.find(named), std::string::npos) << named << "\n" << removed.out;
  }
  std::string made = (box.home / ".claude").string();
  // `.claude` was created by init, so it is removed once it is empty. The preview says "once
  // empty" because it cannot know what would be left.
  EXPECT_NE(preview.out.find("Would remove " + made + " once empty (vesk init made it)"), std::string::npos) << preview.out;
  EXPECT_NE(removed.out.find("Removed: " + made + " (vesk init made it)"), std::string::npos) << removed.out;
  EXPECT_FALSE(fs::exists(box.home / ".claude"));
}

}  // namespace
}  // namespace vesk
