/*
 * Tests how the Gemini provider reads its session files and lists them. Entries may come as one
 * JSON array or one per line, as current chat recordings with rewritten and rewound messages, or
 * as an older single JSON document. Listing covers flat logs and per-project chats directories,
 * newest first. The last test pins how a shell call's failure or refusal is decided from its
 * status and output text. parse_gemini builds a provider over the file's own directory and parses
 * just that file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"

namespace vesk {
namespace {

using testing::describe_all;
using testing::put_file;
using ::testing::ElementsAre;

// Warnings are collected and dropped; only the calls or the error are returned.
Result<std::vector<SessionToolCall>> parse_gemini(const std::filesystem::path& path) {
  SessionWarnings warnings;
  return make_gemini_provider(path.parent_path())
      ->parse_session(SessionFile{.path = path, .session_id = "g", .modified = {}, .agent = AgentKind::Gemini},
                      warnings);
}

TEST(GeminiSessions, ArrayAndLineFormsGiveTheSameCalls) {
  testing::TempDir dir;
  auto array = parse_gemini(put_file(dir.path(), "a.jsonl", testing::fixture_text("gemini/entries-array.jsonl")));
  auto lines = parse_gemini(put_file(dir.path(), "l.jsonl", testing::fixture_text("gemini/entries-lines.jsonl")));
  ASSERT_TRUE(array.has_value());
  ASSERT_TRUE(lines.has_value());
  // The array form gives only the first of the three calls the line form gives.
  EXPECT_THAT(describe_all(*array), ElementsAre("Bash:ls -> a.txt\nb.txt"));
  EXPECT_THAT(describe_all(*lines), ElementsAre("Bash:ls -> a.txt\nb.txt", "Read:", R"(Other:glob:{"pattern":"*.rs"})"));
  // Calls read from this form have an empty timestamp.
  EXPECT_EQ((*lines)[0].timestamp, "");
}

TEST(GeminiSessions, AMalformedArrayFailsTheSession) {
  testing::TempDir dir;
  // Leading spaces before an array that never closes fail the whole session with a parse error,
  // instead of skipping lines.
  auto open = parse_gemini(put_file(dir.path(), "a.jsonl", "  [{\"type\":\"tool_use\"}"));
  ASSERT_FALSE(open.has_value());
  EXPECT_THAT(open.error().message(), ::testing::HasSubstr("parse error"));
  auto deep = parse_gemini(put_file(dir.path(), "d.jsonl", testing::deep_array(200000)));
  EXPECT_FALSE(deep.has_value());
}

TEST(GeminiSessions, ReadsTodaysChatRecordings) {
  testing::TempDir dir;
  auto calls = parse_gemini(put_file(dir.path(), "session-x.jsonl",
                                     testing::fixture_text("gemini/session-2025-10-20T09-15-1a2b3c4d.jsonl")));
  ASSERT_TRUE(calls.has_value());
  // m2 was written twice (the later version wins), m3 was cut by the rewind.
  EXPECT_THAT(describe_all(*calls),
              ElementsAre("Bash:cargo test -> !Command: cargo test\nExit Code: 101\nerror: test failed",
                          "Read:/repo/src/lib.rs -> pub fn add() {}", "Bash:cargo test -> test result: ok"));
  EXPECT_EQ((*calls)[0].timestamp, "2025-10-20T09:15:05.000Z");
  EXPECT_EQ((*calls)[2].timestamp, "2025-10-20T09:15:09.000Z");
  // The call is described as Bash but keeps Gemini's own tool name.
  EXPECT_EQ((*calls)[0].tool_name, "run_shell_command");
}

TEST(GeminiSessions, OlderChatDocumentsAreRead) {
  testing::TempDir dir;
  // A whole-file JSON object with a messages array is read from a .json file.
  auto calls = parse_gemini(put_file(dir.path(), "session-old.json", R"({
  "sessionId": "s", "projectHash": "p",
  "messages": [{"id": "m1", "type": "gemini", "toolCalls": [
    {"id": "1", "name": "run_shell_command", "args": {"command": "ls"}, "status": "success",
     "result": [{"functionResponse": {"response": {"output": "a"}}}]}]}]
})"));
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(describe_all(*calls), ElementsAre("Bash:ls -> a"));
}

TEST(GeminiSessions, ListsFlatLogsAndProjectChats) {
  testing::TempDir dir;
  // Sessions are ordered newest first by modification time. The subagent file has none set, so it
  // is newest, then 3000, 2000 and 1000. The session id is the file stem.
  testing::set_mtime(put_file(dir.path(), "flat.jsonl", ""), 1000);
  testing::set_mtime(put_file(dir.path(), "9f8e/chats/session-2025-a.jsonl", ""), 3000);
  testing::set_mtime(put_file(dir.path(), "9f8e/chats/session-2025-b.json", ""), 2000);
  // notes.jsonl lacks the session- prefix, logs.json sits outside chats, and sub/deep.jsonl is
  // under a directory without chats, so none of them is listed.
  put_file(dir.path(), "9f8e/chats/notes.jsonl", "");
  put_file(dir.path(), "9f8e/chats/parent/sub.jsonl", "");
  put_file(dir.path(), "9f8e/logs.json", "");
  put_file(dir.path(), "sub/deep.jsonl", "");
  auto found = make_gemini_provider(dir.path())->find_sessions({});
  ASSERT_TRUE(found.has_value());
  // chats/<parent>/<id>.jsonl is a subagent's recording.
  EXPECT_THAT(testing::session_ids(*found), ElementsAre("sub", "session-2025-a", "session-2025-b", "flat"));
}

// A failed command keeps status "success"; the number on Gemini's own "Exit Code: " line
// after the output decides (releases before 0.27 wrote "Exit Code: 0" on every result), not
// one the command printed. A policy denial or a hook's block is an "error" that never ran.
TEST(GeminiSessions, ShellFailureIsReadFromGeminisOwnExitCodeLine) {
  struct Case {
    const char* output;
    const char* status;
    bool failed;
    bool refused;
  };
  const Case cases[] = {
      {"<untrusted_context>\nOutput: boom\nExit Code: 1\nProcess Group PGID: 4\n</untrusted_context>", "success", true, false},
      {"<untrusted_context>\nOutput: fine\nProcess Group PGID: 4\n</untrusted_context>", "success", false, false},
      {"Command: ls\nDirectory: (root)\nOutput: a\nError: (none)\nExit Code: 0\nSignal: (none)", "success", false, false},
      {"Command: make\nOutput: (empty)\nExit Code: 2\nSignal: (none)", "success", true, false},
      {"Output: the text Exit Code: 9 inside a line", "success", false, false},
      // The command's own output holds the line: exit 0 in the current form, 2 in the old one.
      {"<untrusted_context>\nOutput: step\nExit Code: 2\nretried: ok\nProcess Group PGID: 4\n</untrusted_context>",
       "success", false, false},
      {"Command: make chek\nOutput: Exit Code: 0\nmake: *** No rule to make target 'chek'.\nError: (none)\n"
       "Exit Code: 2\nSignal: (none)\nBackground PIDs: (none)\nProcess Group PGID: 7",
       "success", true, false},
      {"spawn failed", "error", true, false},
      {"Tool execution denied by policy.", "error", false, true},
      {"Tool execution blocked: vesk says no", "error", false, true},
      {"", "cancelled", false, true},
  };
  // Each case is one message with one call, in a fresh directory, so the one result reflects only
  // that case's status and output.
  for (const Case& c : cases) {
    testing::TempDir dir;
    nlohmann::json message = {
        {"id", "m1"}, {"type", "gemini"}, {"timestamp", "t"},
        {"toolCalls", {{{"id", "1"}, {"name", "run_shell_command"}, {"args", {{"command", "make"}}}, {"status", c.status},
                        {"result", {{{"functionResponse", {{"response", {{"output", c.output}}}}}}}}}}}};
    auto calls = parse_gemini(put_file(dir.path(), "session-x.jsonl", message.dump() + "\n"));
    ASSERT_TRUE(calls.has_value());
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ((*calls)[0].result->is_error, c.failed) << c.output;
    EXPECT_EQ((*calls)[0].result->refused, c.refused) << c.output;
  }
}

}  // namespace
}  // namespace vesk
