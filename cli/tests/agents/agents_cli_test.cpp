// `vesk agents` over scratch homes and projects.

#include <gtest/gtest.h>

#include "../run_vesk.hpp"
#include "cmd/agents/agent_status.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;
using testing::run_vesk;
using testing::with_env;
using testing::write_file;

// Runs `vesk agents` with HOME at dir/home, CLAUDE_CONFIG_DIR at dir/elsewhere and the working
// folder dir/proj, so each test controls every place the command looks.
RunResult agents_in(const TempDir& dir, std::vector<std::string> args) {
  fs::create_directories(dir.path() / "home");
  fs::create_directories(dir.path() / "proj");
  args.insert(args.begin(), "agents");
  return run_vesk(args, with_env({{"HOME", (dir.path() / "home").string()},
                                  {"CLAUDE_CONFIG_DIR", (dir.path() / "elsewhere").string()}},
                                 (dir.path() / "proj").string()));
}

TEST(AgentsCli, NothingPresent) {
  TempDir dir;
  RunResult json = agents_in(dir, {"--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n') > 0, true);
  // Counts the detected-false fields: 6 means all six agent kinds report not detected when nothing
  // exists.
  std::size_t undetected = 0;
  for (std::size_t at = 0; (at = json.out.find("\"detected\": false", at)) != std::string::npos; ++at) {
    ++undetected;
  }
  EXPECT_EQ(undetected, 6u);
  EXPECT_NE(json.out.find("\"note\": \"vesk registers no Codex hook: guidance only\""), std::string::npos);
  EXPECT_NE(json.out.find("\"note\": \"vesk registers no OpenCode plugin: guidance only\""), std::string::npos);
  // With nothing detected, no sessions object is printed.
  EXPECT_EQ(json.out.find("\"sessions\": {"), std::string::npos);
  // With --help present, plain help text is printed even though --json is given.
  RunResult help = agents_in(dir, {"--json", "--help"});
  EXPECT_TRUE(help.out.starts_with("vesk agents\n\n  Display detected AI agents"));
}

TEST(AgentsCli, ClaudeSessionsHookIntegrityAndCopilot) {
  TempDir dir;
  fs::path home = dir.path() / "home";
  // CLAUDE_CONFIG_DIR moves the transcripts, as discover and learn read them.
  fs::path config = dir.path() / "elsewhere";
  // Only .jsonl files count, at any depth under projects: b.jsonl and d.jsonl make the 2 files,
  // c.json does not, and the file under home/.claude is passed over because CLAUDE_CONFIG_DIR
  // points elsewhere.
  fs::create_directories(config / "projects" / "a");
  write_file(config / "projects/a/b.jsonl", "");
  write_file(config / "projects/a/c.json", "");
  write_file(config / "projects/d.jsonl", "");
  fs::create_directories(home / ".claude" / "projects");
  write_file(home / ".claude/projects/ignored.jsonl", "");
  // The Copilot hook config is written with no script beside it, and the report reads installed
  // with integrity missing.
  fs::create_directories(dir.path() / "proj" / ".github" / "hooks");
  write_file(dir.path() / "proj/.github/hooks/vesk.json",
             R"({"version": 1, "hooks": {"preToolUse": [{"type": "command", "bash": ".github/hooks/vesk-rewrite.sh"}]}})");
  fs::create_directories(home / ".codex");
  RunResult report = agents_in(dir, {});
  EXPECT_NE(report.out.find("  Claude Code   detected\n"
                            "                sessions: " + (config / "projects").string() + " (2 files)\n"
                            "                hooks: not installed\n"
                            "                rewrites: nothing (no hook installed: `vesk init --agent claude-code` "
                            "installs it)\n"
                            "                guidance: none\n"
                            "                rules: .claude/rules/ (not found)\n"),
            std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("  Copilot CLI   detected\n                hooks: installed (integrity: missing)\n"),
            std::string::npos);
  EXPECT_NE(report.out.find("hooks: not supported (vesk registers no Codex hook: guidance only)"), std::string::npos);
  // OpenCode has nothing on disk and stays undetected.
  EXPECT_NE(report.out.find("\n  OpenCode   not detected\n"), std::string::npos);
}

TEST(AgentsCli, CodexRolloutsAreCountedAsTheReaderFindsThem) {
  TempDir dir;
  fs::path codex_home = dir.path() / "codex-home";
  // Five files make four rollouts: two plain, one compressed alone and one archived, while a
  // compressed copy of a plain one is not counted again.
  fs::create_directories(codex_home / "sessions/2026/12/14");
  write_file(codex_home / "sessions/2026/12/14/rollout-2026-12-14T09-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c.jsonl", "");
  write_file(codex_home / "sessions/2026/12/14/rollout-2026-12-14T10-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1d.jsonl", "");
  // A compressed rollout and an archived one count as the session reader reads them; a
  // compressed copy beside its plain file is the same rollout.
  write_file(codex_home / "sessions/2026/12/14/rollout-2026-12-14T11-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1e.jsonl.zst", "");
  // Same name stem as the second plain rollout, so it merges with that file.
  write_file(codex_home / "sessions/2026/12/14/rollout-2026-12-14T10-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1d.jsonl.zst", "");
  fs::create_directories(codex_home / "archived_sessions");
  write_file(codex_home / "archived_sessions/rollout-2026-12-01T08-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1f.jsonl", "");
  fs::create_directories(dir.path() / "home");
  // CODEX_HOME moves Codex's files; the path shown is its sessions folder even though the archived
  // rollout lies beside it.
  RunResult report = run_vesk({"agents"}, with_env({{"HOME", (dir.path() / "home").string()},
                                                    {"CODEX_HOME", codex_home.string()}},
                                                   dir.path().string()));
  EXPECT_NE(report.out.find("  Codex CLI   detected\n              sessions: " + (codex_home / "sessions").string() +
                            " (4 files)\n"),
            std::string::npos)
      << report.out;
}

TEST(AgentsStatus, SizesAndPaths) {
  // Units step by 1024 with one decimal: 1536 is 1.5 KB and 1572864 is 1.5 MB.
  EXPECT_EQ(size_display(500), "500 bytes");
  EXPECT_EQ(size_display(1536), "1.5 KB");
  EXPECT_EQ(size_display(1048576 * 3 / 2), "1.5 MB");
  EXPECT_EQ(size_display(1073741824ull * 2), "2.0 GB");
  EXPECT_EQ(tilde_path("/h/u/x", fs::path("/h/u")), "~/x");
  // Only a whole leading folder is replaced: /h/ux shares the text /h/u but not the folder, so it
  // stays as given.
  EXPECT_EQ(tilde_path("/h/ux", fs::path("/h/u")), "/h/ux");
  EXPECT_EQ(tilde_path("/h/u/x", std::nullopt), "/h/u/x");
  TempDir dir;
  write_file(dir.path() / "a", std::string(1000, 'x'));
  fs::create_directories(dir.path() / "d");
  write_file(dir.path() / "d" / "b.jsonl", std::string(536, 'x'));
  // The link to / is not followed: count_files gives 1, count_jsonl_files finds d/b.jsonl in the
  // subfolder, and dir_size adds the link's own size, the length of its target text, to the 1000 +
  // 536 file bytes.
  fs::create_symlink("/", dir.path() / "loop");
  EXPECT_EQ(count_files(dir.path()), 1u);
  EXPECT_EQ(count_jsonl_files(dir.path()), 1u);
  EXPECT_EQ(dir_size(dir.path()), 1536u + fs::read_symlink(dir.path() / "loop").string().size());
}

}  // namespace
}  // namespace vesk
