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

std::vector<std::string> copilot_calls(const std::string& text) {
  testing::TempDir dir;
  auto path = put_file(dir.path(), "s.jsonl", text);
  SessionWarnings warnings;
  auto calls = make_copilot_provider(dir.path())
                   ->parse_session(SessionFile{.path = path, .session_id = "s", .modified = {},
                                               .agent = AgentKind::Copilot},
                                   warnings);
  return calls ? describe_all(*calls) : std::vector<std::string>{"error: " + calls.error().message()};
}

TEST(CopilotSessions, ReadsEventsAfterTheFrontMatter) {
  EXPECT_THAT(copilot_calls(testing::fixture_text("copilot/session.jsonl")),
              ElementsAre("Read:a.rs -> fn a() {}", "Bash:npm test -> !1 failing",
                          R"(Other:read_file:{"path":"b.rs"} -> )"));
}

TEST(CopilotSessions, FrontMatterEdges) {
  const std::string use = R"({"type":"tool_use","id":"1","toolName":"bash","toolArgs":{"command":"ls"}})";
  struct Case {
    std::string text;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // Never closed: the whole file is read, its first line is not JSON.
      {"---\ntitle: x\n" + use + "\n", {"Bash:ls"}},
      // The rest of the closing line stays in the body.
      {"---\ntitle: x\n---" + use + "\n" + use, {"Bash:ls", "Bash:ls"}},
      // The block's first line cannot close it.
      {"---\n---\n" + use + "\n---\n" + use, {"Bash:ls"}},
      // Text after the opening dashes is the block's first line; the next "---" closes.
      {"  \n---title\n---\n" + use, {"Bash:ls"}},
      {use + "\n---\n" + use, {"Bash:ls", "Bash:ls"}},
  };
  for (const Case& c : cases) EXPECT_EQ(copilot_calls(c.text), c.calls) << c.text;
}

TEST(CopilotSessions, ListsOnlyFilesDirectlyInTheFolder) {
  testing::TempDir dir;
  put_file(dir.path(), "a.jsonl", "");
  put_file(dir.path(), "sub/b.jsonl", "");
  put_file(dir.path(), "c.txt", "");
  auto found = make_copilot_provider(dir.path())->find_sessions({});
  ASSERT_TRUE(found.has_value());
  EXPECT_THAT(testing::session_ids(*found), ElementsAre("a"));
  EXPECT_EQ((*found)[0].agent, AgentKind::Copilot);
}

// "success" stays true for a shell command that failed: the status line at the end of the
// result decides; without one, "success" does.
TEST(CopilotSessions, ShellFailureIsReadFromTheExitLine) {
  auto outcome = [](const std::string& content, bool success) {
    nlohmann::json start = {{"type", "tool.execution_start"}, {"timestamp", "t"},
                            {"data", {{"toolCallId", "c"}, {"toolName", "bash"}, {"arguments", {{"command", "make"}}}}}};
    nlohmann::json complete = {{"type", "tool.execution_complete"},
                               {"data", {{"toolCallId", "c"}, {"success", success}, {"result", {{"content", content}}}}}};
    return copilot_calls(start.dump() + "\n" + complete.dump() + "\n");
  };
  EXPECT_THAT(outcome("boom\n<exited with exit code 1>", true), ElementsAre("Bash:make -> !boom\n<exited with exit code 1>"));
  EXPECT_THAT(outcome("ok\n<exited with exit code 0>", true), ElementsAre("Bash:make -> ok\n<exited with exit code 0>"));
  EXPECT_THAT(outcome("<shellId: 3 completed with exit code 2>\n", true),
              ElementsAre("Bash:make -> !<shellId: 3 completed with exit code 2>\n"));
  EXPECT_THAT(outcome("ends with <b>", true), ElementsAre("Bash:make -> ends with <b>"));
  EXPECT_THAT(outcome("denied", false), ElementsAre("Bash:make -> !denied"));
}

}  // namespace
}  // namespace vesk
