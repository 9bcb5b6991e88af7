/*
 * Tests the rollout provider from make_codex_provider. parse_session reads JSONL rollouts, plain
 * or zstd-compressed, into tool calls with their results and failure flags. find_sessions lists
 * the rollouts in a year/month/day tree, plus an archived_sessions folder beside that tree.
 * collect_tool_calls merges the calls from a ProviderList under a SessionFilter. Several tests
 * loop over cases or cut points, each with its own TempDir. The results are compared as
 * describe_all strings, as session ids or as the lines gathered in SessionWarnings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zstd.h>

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/sessions/call_time.hpp"
#include "cmd/sessions/provider_registry.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"

namespace vesk {
namespace {

using testing::describe_all;
using testing::put_file;
using ::testing::ElementsAre;

// Roots the provider at the rollout's own folder and fixes the id to rollout-x. The warnings are
// discarded, so only the calls or the error come back.
Result<std::vector<SessionToolCall>> parse_codex(const std::filesystem::path& path) {
  SessionWarnings warnings;
  return make_codex_provider(path.parent_path())
      ->parse_session(SessionFile{.path = path, .session_id = "rollout-x", .modified = {},
                                  .agent = AgentKind::Codex},
                      warnings);
}

// Shell commands render as Bash with their command text. An array-form shell call and any tool
// with no mapping fall back to Other with raw JSON input, and an empty result still shows " -> ".
TEST(CodexSessions, ReadsToolDecisionEvents) {
  testing::TempDir dir;
  auto calls = parse_codex(put_file(dir.path(), "r.jsonl", testing::fixture_text("codex/rollout-events.jsonl")));
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(describe_all(*calls), ElementsAre("Bash:ls -> Cargo.toml\nsrc", R"(Other:shell:{"command":["ls"]} -> )",
                                                R"(Other:Read:{"file_path":"a.rs"})"));
  EXPECT_EQ((*calls)[0].timestamp, "2025-05-01T09:00:01Z");
}

// A write cut short leaves a last line without its newline: wherever the cut falls, and
// whatever words the line holds (the fixture's last line is a message, which the reader never
// parses), it is one damaged line, said once, and the calls before it are kept. Only the whole
// line, newline or not, is silent.
TEST(CodexSessions, ACutLastLineIsAlwaysSaid) {
  std::string rollout = testing::fixture_text(
      "agents/codex/codex-home/sessions/2026/12/14/rollout-2026-12-14T09-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c.jsonl");
  ASSERT_TRUE(rollout.ends_with("}\n"));
  // last is the index just past the newline before the final line. The search starts at size() - 2
  // so that the file's own final newline is skipped. For example, with "a\nbc\n" (size 5),
  // rfind('\n', 3) gives 1, so last is 2, where "bc\n" begins.
  std::size_t last = rollout.rfind('\n', rollout.size() - 2) + 1;
  // The final line must hold no call, so every cut leaves the same five calls before it.
  ASSERT_EQ(rollout.substr(last).find("function_call"), std::string::npos);
  testing::TempDir dir;
  auto path = dir.path() / "r.jsonl";
  // The cut runs from one byte into the last line up to the whole file. At size() - 1 the line is
  // whole and only lacks its newline; at size() the file is complete. Neither of these two is
  // expected to warn.
  for (std::size_t cut = last + 1; cut <= rollout.size(); ++cut) {
    SCOPED_TRACE(cut - last);
    put_file(dir.path(), "r.jsonl", rollout.substr(0, cut));
    SessionWarnings warnings;
    auto calls = make_codex_provider(dir.path())->parse_session(
        SessionFile{.path = path, .session_id = "r", .modified = {}, .agent = AgentKind::Codex}, warnings);
    ASSERT_TRUE(calls.has_value());
    EXPECT_EQ(calls->size(), 5u);
    std::vector<std::string> said;
    // Any shorter cut leaves a partial JSON line, and it must be reported exactly once, with the
    // file's path.
    if (cut < rollout.size() - 1) said.push_back("warning: skipped 1 damaged line (not JSON) in " + path.string() + "\n");
    EXPECT_EQ(warnings, said);
  }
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
  // The stored tool_name keeps the raw name "shell", while describe_all shows the call as Bash.
  EXPECT_EQ((*calls)[0].tool_name, "shell");
  EXPECT_EQ((*calls)[0].timestamp, "2025-09-01T10:00:01.000Z");
}

// Only rollout-*.jsonl files at exactly year/month/day depth count. A file one level short, one
// level too deep, a name without the rollout- prefix and a .json suffix are all ignored. The
// newest modification time comes first.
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
  // A since stamp of 1500 falls between the stamps 1000 and 2000, so only rollout-y2 remains.
  auto since = make_codex_provider(sessions)->find_sessions({.since = testing::file_stamp_at(1500)});
  EXPECT_THAT(testing::session_ids(*since), ElementsAre("rollout-y2"));
  // A sessions folder that does not exist yields an empty list here, not an error.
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
    // When the variable is unset, the default is HOME/.codex/sessions. When it names a plain file,
    // the result is nullopt and there is no fallback to that default, even though the default
    // folder exists.
    EXPECT_EQ(codex_sessions_dir(), dir.path() / ".codex" / "sessions");
  }
  testing::ScopedEnv file("VESK_CODEX_SESSIONS_DIR", put_file(dir.path(), "f", "").string());
  EXPECT_EQ(codex_sessions_dir(), std::nullopt);
}

// The status each shell tool's output reports decides failure; Codex records no flag.
TEST(CodexSessions, ExitStatusOfEachShellToolsOutput) {
  struct Case {
    const char* output;
    bool failed;
  };
  // Only a status line before "Output:" counts: exit 0 followed by "code 3" inside the output is a
  // success, and so is "Exit code: 0" followed by "Exit code: 1". A process still running and text
  // with no header are both successes.
  const Case cases[] = {
      {"Chunk ID: 1\nWall time: 0.1 seconds\nProcess exited with code 1\nOriginal token count: 3\nOutput:\nboom\n", true},
      {"Wall time: 0.1 seconds\nProcess exited with code 0\nOutput:\nProcess exited with code 3\n", false},
      {"Wall time: 0.1 seconds\nProcess exited with code 127\nOutput:\n", true},
      {"Wall time: 5.0 seconds\nProcess running with session ID 7\nOutput:\n", false},
      {"Exit code: 2\nWall time: 0.2 seconds\nOutput:\n", true},
      {"Exit code: 0\nWall time: 0.2 seconds\nOutput:\nExit code: 1\n", false},
      {"plain text, no header", false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // The arguments are a JSON string inside the JSON. The output finds its call through the
    // shared call_id c1.
    nlohmann::json call = {{"timestamp", "t"}, {"type", "response_item"},
                           {"payload", {{"type", "function_call"}, {"name", "exec_command"},
                                        {"arguments", R"({"cmd":"make"})"}, {"call_id", "c1"}}}};
    nlohmann::json output = {{"timestamp", "t"}, {"type", "response_item"},
                             {"payload", {{"type", "function_call_output"}, {"call_id", "c1"}, {"output", c.output}}}};
    auto calls = parse_codex(put_file(dir.path(), "r.jsonl", call.dump() + "\n" + output.dump() + "\n"));
    ASSERT_TRUE(calls.has_value());
    ASSERT_EQ(calls->size(), 1u);
    // Every case must pair the output with its call; without a result the failure flag could not
    // be checked.
    ASSERT_TRUE((*calls)[0].result);
    EXPECT_EQ((*calls)[0].result->is_error, c.failed) << c.output;
  }
}

// The id Codex resumes a thread by, also for a reverted thread's rollout.
TEST(CodexSessions, SessionIdIsTheThreadId) {
  testing::TempDir dir;
  put_file(dir.path(), "2026/12/14/rollout-2026-12-14T09-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c.jsonl", "");
  put_file(dir.path(), "2026/12/13/rollout-2026-12-13T09-00-00-019b1c2e-0000-7f3d-9c1b-2e4d6f8a0b1c_019b.jsonl", "");
  auto found = make_codex_provider(dir.path())->find_sessions({});
  ASSERT_TRUE(found.has_value());
  // Both files are empty and have no set stamps, so the ids are sorted to keep the check
  // independent of listing order. The "_019b" suffix in the second name does not appear in its id.
  std::vector<std::string> ids = testing::session_ids(*found);
  std::sort(ids.begin(), ids.end());
  EXPECT_THAT(ids, ElementsAre("019b1c2e-0000-7f3d-9c1b-2e4d6f8a0b1c", "019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c"));
}

// The same thread is kept as a plain fixture and as a .zst fixture, so both forms must parse to
// the same calls.
const std::string STORY_ROLLOUT = "rollout-2026-12-14T09-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c.jsonl";

std::string story_rollout_text() {
  return testing::fixture_text("agents/codex/codex-home/sessions/2026/12/14/" + STORY_ROLLOUT);
}

std::string compressed_story_rollout() { return testing::fixture_text("codex/compressed/" + STORY_ROLLOUT + ".zst"); }

// Codex may replace any rollout by its zstd-compressed copy and moves archived threads into
// archived_sessions: both are read, and a rollout kept in both forms, or both live and
// archived, is read once: the plain live file.
TEST(CodexSessions, CompressedAndArchivedRollouts) {
  // Six rollouts and a non-rollout notes.jsonl are written. The story thread appears live in plain
  // form, live as .zst, and archived as .zst. Separate ids appear as a live .zst, an archived flat
  // .zst and an archived plain file in a dated tree. Four ids come out: copies of one thread
  // collapse to a single entry, and archived_sessions, beside sessions under home, is read both
  // flat and nested.
  testing::TempDir home;
  auto sessions = home.path() / "sessions";
  put_file(sessions, "2026/12/14/" + STORY_ROLLOUT, story_rollout_text());
  put_file(sessions, "2026/12/14/" + STORY_ROLLOUT + ".zst", compressed_story_rollout());
  put_file(sessions, "2026/12/13/rollout-2026-12-13T09-00-00-00000000-0000-7000-8000-00000000000a.jsonl.zst",
           compressed_story_rollout());
  put_file(home.path(), "archived_sessions/rollout-2026-11-01T09-00-00-00000000-0000-7000-8000-00000000000b.jsonl.zst",
           compressed_story_rollout());
  put_file(home.path(), "archived_sessions/2026/10/01/rollout-2026-10-01T09-00-00-00000000-0000-7000-8000-00000000000c.jsonl",
           story_rollout_text());
  put_file(home.path(), "archived_sessions/notes.jsonl", "");
  put_file(home.path(), "archived_sessions/" + STORY_ROLLOUT + ".zst", compressed_story_rollout());
  auto found = make_codex_provider(sessions)->find_sessions({});
  ASSERT_TRUE(found.has_value());
  std::vector<std::string> ids = testing::session_ids(*found);
  std::sort(ids.begin(), ids.end());
  EXPECT_THAT(ids, ElementsAre("00000000-0000-7000-8000-00000000000a", "00000000-0000-7000-8000-00000000000b",
                               "00000000-0000-7000-8000-00000000000c", "019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c"));
  for (const SessionFile& session : *found) {
    if (session.session_id == "019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c") EXPECT_EQ(session.path, sessions / "2026/12/14" / STORY_ROLLOUT);
  }
  testing::TempDir dir;
  auto plain = parse_codex(put_file(dir.path(), STORY_ROLLOUT, story_rollout_text()));
  auto compressed = parse_codex(put_file(dir.path(), STORY_ROLLOUT + ".zst", compressed_story_rollout()));
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(compressed.has_value()) << compressed.error().message();
  EXPECT_EQ(plain->size(), 5u);
  // Decompressing gives the same calls in the same order as the plain file's five.
  EXPECT_EQ(describe_all(*compressed), describe_all(*plain));
}

// A compressed rollout cut short after whole lines keeps the calls before the damage, and says
// that it was cut short.
TEST(CodexSessions, ATruncatedCompressedRolloutKeepsItsReadablePart) {
  std::string text;
  constexpr int CALLS = 3000;  // compressed into several blocks, so that the first ones stand whole
  for (int i = 0; i < CALLS; ++i) {
    // The seconds wrap with i % 60, so every timestamp stays valid. Each command (make step-i) and
    // each call id differ, so every line is a distinct call.
    nlohmann::json call = {{"timestamp", fmt::format("2026-12-14T09:00:{:02}.000Z", i % 60)}, {"type", "response_item"},
                           {"payload", {{"type", "function_call"}, {"name", "exec_command"},
                                        {"arguments", nlohmann::json{{"cmd", fmt::format("make step-{}", i)}}.dump()},
                                        {"call_id", fmt::format("c{}", i)}}}};
    text += call.dump() + "\n";
  }
  std::string compressed(ZSTD_compressBound(text.size()), '\0');
  // Compression is at level 19 into a buffer of ZSTD_compressBound bytes. The string is then
  // shrunk to the returned length, which is checked with ZSTD_isError.
  compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), text.data(), text.size(), 19));
  ASSERT_FALSE(ZSTD_isError(compressed.size()));
  testing::TempDir dir;
  // Keeping three quarters of the compressed bytes cuts the stream partway through. The blocks
  // before the cut decode, so some but not all of the 3000 calls come back, starting with step-0.
  auto path = put_file(dir.path(), STORY_ROLLOUT + ".zst", compressed.substr(0, compressed.size() * 3 / 4));
  SessionWarnings warnings;
  auto calls = make_codex_provider(dir.path())->parse_session(
      SessionFile{.path = path, .session_id = "s", .modified = {}, .agent = AgentKind::Codex}, warnings);
  ASSERT_TRUE(calls.has_value()) << calls.error().message();
  EXPECT_GT(calls->size(), 0u);
  EXPECT_LT(calls->size(), static_cast<std::size_t>(CALLS));
  EXPECT_EQ((*calls)[0].input.text, "make step-0");
  EXPECT_THAT(warnings, ElementsAre("warning: read " + path.string() + " up to where its compressed data is cut short\n"));
}

// A compressed rollout damaged before its first whole line, or not compressed at all, fails that
// session with its reason; it is never read as an empty session.
TEST(CodexSessions, DamagedCompressedRolloutsFail) {
  // Half of the small story archive is one case. Another XORs the middle byte with 0x5a, which
  // always changes it. The third is plain text under a .zst name, so the file name alone decides
  // that the bytes get decompressed.
  std::string whole = compressed_story_rollout();
  std::string flipped = whole;
  flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x5a);
  struct Case {
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {whole.substr(0, whole.size() / 2), "ends inside a frame"},
      {flipped, "invalid zstd data"},
      {story_rollout_text(), "invalid zstd data"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    auto calls = parse_codex(put_file(dir.path(), STORY_ROLLOUT + ".zst", c.bytes));
    // Every case must fail the session rather than return an empty list. The reason is matched as
    // a substring of the error message.
    ASSERT_FALSE(calls.has_value()) << c.reason;
    EXPECT_THAT(calls.error().message(), ::testing::HasSubstr(c.reason));
  }
}

// A forked thread's rollout repeats its parent's history stamped at the fork: those calls are
// the parent's, counted once and at their own time, also in a window that holds only the fork.
TEST(CodexSessions, AForkCountsOnlyItsOwnCalls) {
  testing::TempDir dir;
  // The forked fixture tree is copied into a TempDir, and the provider is rooted at that copy.
  std::filesystem::copy(std::string(VESK_FIXTURES_DIR) + "/sessions/codex/forked", dir.path(),
                        std::filesystem::copy_options::recursive);
  ProviderList providers;
  providers.push_back(make_codex_provider(dir.path()));
  // timed sorts "timestamp input" strings, so the checks ignore which session and which order each
  // call came from.
  auto timed = [](const std::vector<SessionToolCall>& calls) {
    std::vector<std::string> lines;
    for (const SessionToolCall& call : calls) lines.push_back(call.timestamp + " " + call.input.text);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  auto all = collect_tool_calls(providers, {});
  ASSERT_TRUE(all.has_value());
  // Each of the parent's calls appears once, at its own time, even though the fork's rollout
  // repeats them.
  EXPECT_THAT(timed(*all), ElementsAre("2026-12-11T09:00:03.000Z npm tset", "2026-12-11T09:00:06.000Z npm test",
                                       "2026-12-14T15:30:05.000Z git status"));
  // The window opens after both parent calls, so only the fork's own git status call falls inside
  // it.
  auto today = collect_tool_calls(providers, SessionFilter{.since = call_time("2026-12-14T00:00:00Z"), .latest_only = false});
  ASSERT_TRUE(today.has_value());
  EXPECT_THAT(timed(*today), ElementsAre("2026-12-14T15:30:05.000Z git status"));
}

}  // namespace
}  // namespace vesk
