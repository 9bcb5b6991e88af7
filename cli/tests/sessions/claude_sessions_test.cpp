/*
 * Tests the transcript provider built by make_claude_provider: parse_session turns one JSONL
 * transcript into tool calls, find_sessions lists transcripts under a projects folder, and
 * claude_projects_dir picks that folder from the environment. Each test writes its files into its
 * own TempDir with put_file. Calls are compared through describe_all, which renders each one as a
 * string, so expected lists are checked in order. Warnings printed by find_sessions are captured
 * from stderr and compared as exact text.
 */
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

// Roots the provider at the transcript's grandparent, so a file at home/p/s.jsonl is parsed with
// home as the projects folder. The session id is fixed to "s", and the warnings are dropped, so
// callers see only the calls or the error.
Result<std::vector<SessionToolCall>> parse_file(const std::filesystem::path& path) {
  auto provider = make_claude_provider(path.parent_path().parent_path());
  SessionWarnings warnings;
  return provider->parse_session(SessionFile{.path = path, .session_id = "s", .modified = {},
                                             .agent = AgentKind::ClaudeCode},
                                 warnings);
}

// The rendered form is tool:input, then " -> " and the result text when there is one, with a
// leading ! on an error result. "Read:" is a call whose input text is empty, and the Other entry
// keeps the unmapped tool's name with its raw JSON input.
TEST(ClaudeSessions, ReadsCallsAndTheirFirstResultFromATranscript) {
  testing::TempDir home;
  auto path = put_file(home.path(), "p/s.jsonl", testing::fixture_text("claude/transcript.jsonl"));
  auto calls = parse_file(path);
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(describe_all(*calls),
              ElementsAre("Bash:cargo test -> !error[E0425]: cannot find value\ncould not compile",
                          "Read:/repo/src/main.rs -> fn main() {}\n", "Read:",
                          R"(Other:TodoWrite:{"todos":[{"content":"fix","status":"pending"}]})",
                          "Grep:fn main", "Bash:cargo build ->    Compiling demo v0.1.0\n    Finished"));
  // These fields come from the SessionFile that parse_file passes: id "s" and
  // AgentKind::ClaudeCode.
  EXPECT_EQ((*calls)[0].timestamp, "2025-06-01T10:00:01.000Z");
  EXPECT_EQ((*calls)[0].tool_name, "Bash");
  EXPECT_EQ((*calls)[0].session_id, "s");
  EXPECT_EQ((*calls)[0].agent, AgentKind::ClaudeCode);
}

TEST(ClaudeSessions, MalformedLinesAreSkippedAndNeverFailTheSession) {
  testing::TempDir home;
  // One well-formed call line that both opens and closes the file, so the two surviving calls must
  // both come from it.
  std::string call = R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"1","name":"Bash","input":{"command":"ls"}}]}})";
  // Nested far deeper than any stack allows: a malformed line like any other.
  std::string deep = R"({"type":"assistant","tool_use":)" + testing::deep_array(200000) + "}";
  // A tool_use whose input nests 200 arrays; the expected list shows that this line yields no call
  // either.
  std::string deep_input = R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"X","input":)" +
                           testing::deep_array(200) + "}]}}";
  // Between the two calls sit the 200000-deep line, a line cut after a key, a bare array, a bare
  // string and the 200-deep input. The CRLF ending just before the last call must not stop that
  // call from parsing.
  auto path = put_file(home.path(), "p/s.jsonl",
                       call + "\n" + deep + "\n{\"type\":\n[1,2]\n\"tool_use\"\n" + deep_input + "\r\n" + call);
  auto calls = parse_file(path);
  ASSERT_TRUE(calls.has_value());
  // No bad line turns the whole result into an error, and none of them adds a call.
  EXPECT_THAT(describe_all(*calls), ElementsAre("Bash:ls", "Bash:ls"));

  // An agent killed mid-write leaves a cut last line; an empty file is an empty session.
  auto cut = parse_file(put_file(home.path(), "p/cut.jsonl", call + "\n" + call.substr(0, call.size() / 2)));
  // The text after the last newline is half of a call line: the whole call before it is kept and
  // the cut one is dropped.
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size(), 1u);
  // A zero-byte transcript gives a value holding no calls, not an error.
  auto empty = parse_file(put_file(home.path(), "p/empty.jsonl", ""));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ClaudeSessions, OversizedFilesAreSkipped) {
  testing::TempDir home;
  std::filesystem::create_directories(home.path() / "p");
  auto big = home.path() / "p" / "big.jsonl";
  // 104857601 is 100 * 1048576 + 1, one byte past 100 MiB, so the limit is strict; the message
  // rounds that size to 100.0 MiB.
  testing::make_sparse(big, 104857601);
  auto refused = parse_file(big);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "100.0 MiB, over the 100 MiB limit");
}

// Only .jsonl files exactly one folder below projects are listed: a.jsonl at the top, p/c.json and
// p/q/d.jsonl are all left out. The results are ordered by modification time.
TEST(ClaudeSessions, ListsTranscriptsOneFolderDownNewestFirst) {
  testing::TempDir home;
  auto projects = home.path() / "projects";
  put_file(projects, "a.jsonl", "");
  put_file(projects, "p/c.json", "");
  put_file(projects, "p/q/d.jsonl", "");
  testing::set_mtime(put_file(projects, "p/old.jsonl", ""), 1000);
  testing::set_mtime(put_file(projects, "p/new.jsonl", ""), 3000);
  testing::set_mtime(put_file(projects, "r/mid.jsonl", ""), 2000);
  put_file(home.path(), "outside/x.jsonl", "");
  std::filesystem::create_symlink(home.path() / "outside" / "x.jsonl", projects / "p" / "link.jsonl");
  // The symlink's target gets the oldest stamp, so if it were listed it would come last; the
  // expected list shows it is not listed at all.
  testing::set_mtime(home.path() / "outside" / "x.jsonl", 500);

  auto provider = make_claude_provider(projects);
  ::testing::internal::CaptureStderr();
  auto all = provider->find_sessions({});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(all.has_value());
  EXPECT_THAT(testing::session_ids(*all), ElementsAre("new", "mid", "old"));
  EXPECT_EQ((*all)[0].path, projects / "p" / "new.jsonl");
  // Exactly one warning line, naming the link's own path rather than its target.
  EXPECT_EQ(err, "warning: skipping file outside projects dir: " + (projects / "p" / "link.jsonl").string() + "\n");

  ::testing::internal::CaptureStderr();
  // The since bound equals mid's stamp of 2000 and mid is kept, so the bound is inclusive.
  // latest_only keeps only the newest transcript.
  auto recent = provider->find_sessions({.since = testing::file_stamp_at(2000), .latest_only = false});
  auto latest = provider->find_sessions({.since = std::nullopt, .latest_only = true});
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(testing::session_ids(*recent), ElementsAre("new", "mid"));
  EXPECT_THAT(testing::session_ids(*latest), ElementsAre("new"));

  // A projects folder that does not exist is an error here, not an empty list.
  EXPECT_FALSE(make_claude_provider(home.path() / "gone")->find_sessions({}).has_value());
}

TEST(ClaudeSessions, TheVariableReplacesTheDefaultStoreWithoutFallBack) {
  // claude_projects_dir defaults to HOME/.claude/projects, and VESK_PROJECTS_DIR replaces it. A
  // variable that names a regular file gives nullopt rather than falling back to the default, even
  // though the default folder exists.
  testing::TempDir home;
  std::filesystem::create_directories(home.path() / ".claude" / "projects");
  testing::ScopedEnv home_env("HOME", home.path().string());
  {
    testing::ScopedEnv unset("VESK_PROJECTS_DIR", nullptr);
    EXPECT_EQ(claude_projects_dir(), home.path() / ".claude" / "projects");
  }
  {
    testing::ScopedEnv elsewhere("VESK_PROJECTS_DIR", home.path().string());
    EXPECT_EQ(claude_projects_dir(), home.path());
  }
  auto file = put_file(home.path(), "plain", "");
  testing::ScopedEnv plain("VESK_PROJECTS_DIR", file.string());
  EXPECT_EQ(claude_projects_dir(), std::nullopt);
}

}  // namespace
}  // namespace vesk
