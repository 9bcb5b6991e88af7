/*
 * Exercises write_rules_file, which puts generated correction rules where each agent reads them
 * inside a project directory. A write creates missing directories and rewrites to identical bytes.
 * When only the older cli-corrections.md exists, a write renames it to the current name and keeps
 * its mode. A dry run only previews, agents without a rules file get text to copy, and a blocked
 * directory or a symbolic link anywhere on the path ends in an error. Comparisons use
 * tree_snapshot, so entry kinds, modes and contents count but timestamps do not.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cmd/learn/rules_file.hpp"
#include "learn/tree_snapshot.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::tree_snapshot;
using testing::write_file;

const std::string TEXT = "# CLI Corrections\n\nrules\n";

// Masking with 07777 drops the file-type bits so a mode like 0600 compares directly; the stat
// result is unchecked, so a missing path reads as 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(RulesFile, IsWrittenWithItsDirectoriesAndRewrittenToTheSameBytes) {
  struct Case {
    AgentKind agent;
    std::string path;
  };
  const Case cases[] = {{AgentKind::ClaudeCode, ".claude/rules/vesk-corrections.md"},
                        {AgentKind::Copilot, ".github/instructions/vesk-corrections.instructions.md"},
                        {AgentKind::Cursor, ".cursor/rules/vesk-corrections.mdc"}};
  for (const Case& c : cases) {
    testing::TempDir project;
    // The message names the destination relative to the project.
    auto wrote = write_rules_file(project.path(), TEXT, c.agent, RulesWriteMode::Write);
    ASSERT_TRUE(wrote.has_value()) << wrote.error().message();
    EXPECT_EQ(*wrote, "Wrote corrections to: " + c.path + "\n");
    EXPECT_EQ(slurp(project / c.path), TEXT);
    auto first = tree_snapshot(project.path());
    ASSERT_TRUE(write_rules_file(project.path(), TEXT, c.agent, RulesWriteMode::Write).has_value());
    // A second write to the same text must leave every entry, mode and byte exactly as the first
    // left them.
    EXPECT_EQ(tree_snapshot(project.path()), first) << c.path;
  }
}

TEST(RulesFile, TheLegacyFileTakesTheCurrentNameKeepingItsMode) {
  testing::TempDir project;
  fs::create_directories(project / ".cursor/rules");
  write_file(project / ".cursor/rules/cli-corrections.md", "old rules\n");
  // 0600 is set so the later mode check shows the legacy file's mode was carried over.
  fs::permissions(project / ".cursor/rules/cli-corrections.md", fs::perms(0600));
  ASSERT_TRUE(write_rules_file(project.path(), TEXT, AgentKind::Cursor, RulesWriteMode::Write).has_value());
  EXPECT_FALSE(fs::exists(project / ".cursor/rules/cli-corrections.md"));
  EXPECT_EQ(slurp(project / ".cursor/rules/vesk-corrections.mdc"), TEXT);
  EXPECT_EQ(mode_of(project / ".cursor/rules/vesk-corrections.mdc"), 0600u);
}

TEST(RulesFile, WithBothNamesPresentOnlyTheCurrentFileIsOverwritten) {
  testing::TempDir project;
  fs::create_directories(project / ".claude/rules");
  write_file(project / ".claude/rules/cli-corrections.md", "legacy\n");
  write_file(project / ".claude/rules/vesk-corrections.md", "current\n");
  ASSERT_TRUE(write_rules_file(project.path(), TEXT, AgentKind::ClaudeCode, RulesWriteMode::Write).has_value());
  // The legacy file is renamed only when the current one is absent; here it survives untouched.
  EXPECT_EQ(slurp(project / ".claude/rules/cli-corrections.md"), "legacy\n");
  EXPECT_EQ(slurp(project / ".claude/rules/vesk-corrections.md"), TEXT);
}

TEST(RulesFile, ADryRunPreviewsAndChangesNothingNotEvenTheLegacyName) {
  testing::TempDir project;
  fs::create_directories(project / ".cursor/rules");
  write_file(project / ".cursor/rules/cli-corrections.md", "old rules\n");
  auto before = tree_snapshot(project.path());
  // The preview shows the destination and text, while the legacy file keeps its old name.
  auto preview = write_rules_file(project.path(), TEXT, AgentKind::Cursor, RulesWriteMode::DryRun);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(*preview, "Would write to: .cursor/rules/vesk-corrections.mdc\n---\n" + TEXT);
  EXPECT_EQ(tree_snapshot(project.path()), before);

  testing::TempDir empty;
  // With no rules directory present, a dry run must not create one.
  ASSERT_TRUE(write_rules_file(empty.path(), TEXT, AgentKind::ClaudeCode, RulesWriteMode::DryRun).has_value());
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST(RulesFile, AgentsWithoutARulesFileGetTheTextToCopy) {
  struct Case {
    AgentKind agent;
    std::string name;
    std::string instructions;
  };
  for (const Case& c : {Case{AgentKind::Codex, "Codex CLI", "AGENTS.md"}, Case{AgentKind::Gemini, "Gemini CLI", "GEMINI.md"},
                        Case{AgentKind::OpenCode, "OpenCode", "AGENTS.md"}}) {
    testing::TempDir project;
    for (RulesWriteMode mode : {RulesWriteMode::Write, RulesWriteMode::DryRun}) {
      auto shown = write_rules_file(project.path(), TEXT, c.agent, mode);
      ASSERT_TRUE(shown.has_value());
      // Both modes give the same text, and the project stays empty.
      EXPECT_EQ(*shown, "No file written (" + c.name + " reads no rules file). Add the following to its instructions (" +
                            c.instructions + "):\n\n---\n" + TEXT + "---\n");
    }
    EXPECT_TRUE(fs::is_empty(project.path()));
  }
}

TEST(RulesFile, ReportsTheErrorWhenTheDirectoryCannotBeMade) {
  testing::TempDir project;
  // A regular file named .claude blocks the directory; the write must fail and leave that file's
  // bytes alone.
  write_file(project / ".claude", "a file where the directory should be");
  auto wrote = write_rules_file(project.path(), TEXT, AgentKind::ClaudeCode, RulesWriteMode::Write);
  ASSERT_FALSE(wrote.has_value());
  EXPECT_EQ(slurp(project / ".claude"), "a file where the directory should be");
}

// A cloned project is outside input: links planted at any step of the rules path would send
// the write (or the legacy rename) to a file of the user's elsewhere.
TEST(RulesFile, RefusesToWriteThroughALinkPlantedInTheProject) {
  struct Case {
    std::string link;
    std::string target_inside_victim;
  };
  // One link per case, at each step of the path: an empty target links to the victim directory
  // itself, otherwise to a file inside it.
  const Case cases[] = {{".claude", ""},
                        {".claude/rules", ""},
                        {".claude/rules/vesk-corrections.md", "bashrc"},
                        {".claude/rules/cli-corrections.md", "bashrc"}};
  for (const Case& c : cases) {
    testing::TempDir project;
    testing::TempDir victim;
    write_file(victim / "bashrc", "users own file\n");
    // Nested links need their parent directories to exist as real directories first.
    fs::create_directories((project / c.link).parent_path());
    fs::create_symlink(c.target_inside_victim.empty() ? victim.path() : victim / c.target_inside_victim,
                       project / c.link);
    const auto before = tree_snapshot(victim.path());
    auto wrote = write_rules_file(project.path(), TEXT, AgentKind::ClaudeCode, RulesWriteMode::Write);
    ASSERT_FALSE(wrote.has_value()) << c.link;
    // The error names the link by its path relative to the project.
    EXPECT_EQ(wrote.error().message(), "Refusing to write through a symbolic link: " + c.link);
    // The victim tree must be unchanged, proving nothing was written or renamed through the link.
    EXPECT_EQ(tree_snapshot(victim.path()), before) << c.link;
  }
}

}  // namespace
}  // namespace vesk
