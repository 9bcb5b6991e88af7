#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"

namespace vesk {
namespace {

using testing::describe_all;
using testing::put_file;
using ::testing::ElementsAre;

Result<std::vector<SessionToolCall>> parse_codex(const std::filesystem::path& path) {
  SessionWarnings warnings;
  return make_codex_provider(path.parent_path())
      ->parse_session(SessionFile{.path = path, .session_id = "rollout-x", .modified = {},
                                  .agent = AgentKind::Codex},
                      warnings);
}

TEST(CodexSessions, ReadsToolDecisionEvents) {
  testing::TempDir dir;
  auto calls = parse_codex(put_file(dir.path(), "r.jsonl", testing::fixture_text("codex/rollout-events.jsonl")));
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(describe_all(*calls), ElementsAre("Bash:ls -> Cargo.toml\nsrc", R"(Other:shell:{"command":["ls"]} -> )",
                                                R"(Other:Read:{"file_path":"a.rs"})"));
  EXPECT_EQ((*calls)[0].timestamp, "2025-05-01T09:00:01Z");
}

TEST(CodexSessions, ReadsTodaysResponseItems) {
  testing::TempDir dir;
  auto calls = parse_codex(put_file(
      dir.path(), "r.jsonl", testing::fixture_text("codex/rollout-2025-09-01T10-00-00-0199a.jsonl")));
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(describe_all(*calls),
              ElementsAre("Bash:cargo test --quiet -> !error: could not compile `demo`\n",
                          "Bash:rg -n 'fn main' src -> Exit code: 0\nWall time: 0.1 seconds\nOutput:\nsrc/main.rs:1:fn main() {}\n",
                          "Bash:cargo build -> !Exit code: 1\nWall time: 1.9 seconds\nOutput:\nerror[E0308]: mismatched types\n",
                          "Other:apply_patch:\"*** Begin Patch\\n*** Update File: src/main.rs\\n*** End Patch\\n\" -> "
                          "Success. Updated the following files:\nM src/main.rs\n",
                          "Bash:cargo test"));
  EXPECT_EQ((*calls)[0].tool_name, "shell");
  EXPECT_EQ((*calls)[0].timestamp, "2025-09-01T10:00:01.000Z");
}

TEST(CodexSessions, FindsRolloutsExactlyThreeFoldersDown) {
  testing::TempDir dir;
  auto sessions = dir.path() / "sessions";
  testing::set_mtime(put_file(sessions, "2025/01/15/rollout-x.jsonl", ""), 1000);
  testing::set_mtime(put_file(sessions, "2025/01/16/rollout-y2.jsonl", ""), 2000);
  put_file(sessions, "2025/01/rollout-y.jsonl", "");
  put_file(sessions, "2025/01/15/16/rollout-z.jsonl", "");
  put_file(sessions, "2025/01/15/log.jsonl", "");
  put_file(sessions, "2025/01/15/rollout-w.json", "");
  auto found = make_codex_provider(sessions)->find_sessions({});
  ASSERT_TRUE(found.has_value());
  EXPECT_THAT(testing::session_ids(*found), ElementsAre("rollout-y2", "rollout-x"));
  auto since = make_codex_provider(sessions)->find_sessions({.since = testing::file_stamp_at(1500)});
  EXPECT_THAT(testing::session_ids(*since), ElementsAre("rollout-y2"));
  auto missing = make_codex_provider(dir.path() / "gone")->find_sessions({});
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->empty());
}

TEST(CodexSessions, TheVariableNamingAFileMakesCodexAbsent) {
  testing::TempDir dir;
  testing::ScopedEnv home("HOME", dir.path().string());
  std::filesystem::create_directories(dir.path() / ".codex" / "sessions");
  {
    testing::ScopedEnv unset("VESK_CODEX_SESSIONS_DIR", nullptr);
    EXPECT_EQ(codex_sessions_dir(), dir.path() / ".codex" / "sessions");
  }
  testing::ScopedEnv file("VESK_CODEX_SESSIONS_DIR", put_file(dir.path(), "f", "").string());
  EXPECT_EQ(codex_sessions_dir(), std::nullopt);
}

}  // namespace
}  // namespace vesk
