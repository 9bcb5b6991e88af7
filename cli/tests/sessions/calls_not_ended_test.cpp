// A shell call each agent records before it has ended (sent to the background, still
// running) has no outcome: it neither failed nor succeeded. The same agents' ended calls keep
// theirs, so the rule is told apart from a reader that drops every result.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "cmd/learn/correction_scan.hpp"
#include "cmd/sessions/opencode_messages.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"

namespace vesk {
namespace {

using json = nlohmann::json;
using testing::put_file;

std::string outcome(const SessionToolCall& call) {
  if (call.input.kind != ToolInputKind::Bash || call.input.text != "npm run dev") return "wrong call";
  if (!has_ended(call)) return "not ended";
  if (call.result->refused) return "refused";
  return call.result->is_error ? "failed" : "ok";
}

// The one call of a session file `text`, read by `provider`.
std::string file_call(std::unique_ptr<SessionProvider> provider, const std::filesystem::path& path) {
  SessionWarnings warnings;
  auto calls = provider->parse_session(
      SessionFile{.path = path, .session_id = "s", .modified = {}, .agent = provider->agent_kind()}, warnings);
  if (!calls) return "error: " + calls.error().message();
  if (calls->size() != 1) return "calls: " + std::to_string(calls->size());
  return outcome(calls->front());
}

std::string claude(const json& input, const json& result) {
  testing::TempDir dir;
  json call = {{"type", "assistant"}, {"timestamp", "t1"},
               {"message", {{"content", {{{"type", "tool_use"}, {"id", "u1"}, {"name", "Bash"}, {"input", input}}}}}}};
  json answer = {{"type", "user"}, {"timestamp", "t2"}, {"message", {{"content", {result}}}}};
  answer["message"]["content"][0]["type"] = "tool_result";
  answer["message"]["content"][0]["tool_use_id"] = "u1";
  return file_call(make_claude_provider(dir.path()),
                   put_file(dir.path(), "p/s.jsonl", call.dump() + "\n" + answer.dump() + "\n"));
}

std::string codex(const json& output) {
  testing::TempDir dir;
  json call = {{"timestamp", "t1"}, {"type", "response_item"},
               {"payload", {{"type", "function_call"}, {"name", "exec_command"},
                            {"arguments", json{{"cmd", "npm run dev"}}.dump()}, {"call_id", "c1"}}}};
  json answer = {{"timestamp", "t2"}, {"type", "response_item"},
                 {"payload", {{"type", "function_call_output"}, {"call_id", "c1"}, {"output", output}}}};
  return file_call(make_codex_provider(dir.path()),
                   put_file(dir.path(), "rollout-x.jsonl", call.dump() + "\n" + answer.dump() + "\n"));
}

std::string copilot(const json& arguments, const std::string& content) {
  testing::TempDir dir;
  json start = {{"type", "tool.execution_start"}, {"timestamp", "t1"},
                {"data", {{"toolCallId", "c1"}, {"toolName", "bash"}, {"arguments", arguments}}}};
  json complete = {{"type", "tool.execution_complete"}, {"timestamp", "t2"},
                   {"data", {{"toolCallId", "c1"}, {"success", true}, {"result", {{"content", content}}}}}};
  return file_call(make_copilot_provider(dir.path()),
                   put_file(dir.path(), "s/events.jsonl", start.dump() + "\n" + complete.dump() + "\n"));
}

std::string gemini(const json& args, const std::string& status, const std::string& output) {
  testing::TempDir dir;
  json call = {{"id", "c1"}, {"name", "run_shell_command"}, {"args", args}, {"status", status}};
  if (!output.empty()) call["result"] = {{{"functionResponse", {{"response", {{"output", output}}}}}}};
  json message = {{"id", "m1"}, {"type", "gemini"}, {"timestamp", "t"}, {"toolCalls", {call}}};
  return file_call(make_gemini_provider(dir.path()), put_file(dir.path(), "session-x.jsonl", message.dump() + "\n"));
}

std::string cursor(const json& params, const std::string& status, const json& result) {
  json tool = {{"tool", 15}, {"name", "run_terminal_command_v2"}, {"status", status}, {"params", params.dump()}};
  if (!result.is_null()) tool["result"] = result.dump();
  json bubble = {{"_v", 3}, {"type", 2}, {"createdAt", "2026-12-14T09:00:00.000Z"}, {"toolFormerData", tool}};
  std::optional<SessionToolCall> call = cursor_call_from_bubble(bubble.dump(), "s");
  return call ? outcome(*call) : "no call";
}

std::string opencode(const json& state) {
  json part = {{"type", "tool"}, {"callID", "c1"}, {"tool", "bash"}, {"state", state}};
  auto found = opencode_part_call(part.dump(), "t", "s");
  return found ? outcome(found->call) : "no call";
}

TEST(CallsNotEnded, EveryAgentsReaderGivesThemNoOutcome) {
  const json dev = {{"command", "npm run dev"}};
  const json background = {{"command", "npm run dev"}, {"run_in_background", true}};
  const json async = {{"command", "npm run dev"}, {"mode", "async"}};
  const json gemini_background = {{"command", "npm run dev"}, {"is_background", true}};
  struct Case {
    const char* label;
    std::function<std::string()> read;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"claude ended", [&] { return claude(dev, {{"content", "ready"}}); }, "ok"},
      {"claude failed", [&] { return claude(dev, {{"content", "Exit code 1\nboom"}, {"is_error", true}}); }, "failed"},
      {"claude background",
       [&] { return claude(background, {{"content", "Command running in background with ID: bash_1"}}); },
       "not ended"},
      {"claude background, no flag",
       [&] { return claude(dev, {{"content", "Command running in background with ID: bash_2"}}); }, "not ended"},
      {"claude background refused",
       [&] { return claude(background, {{"content", "The user doesn't want to proceed"}, {"is_error", true}}); },
       "failed"},
      {"claude no result",
       [&] {
         testing::TempDir dir;
         json call = {{"type", "assistant"},
                      {"message", {{"content", {{{"type", "tool_use"}, {"id", "u1"}, {"name", "Bash"}, {"input", dev}}}}}}};
         return file_call(make_claude_provider(dir.path()), put_file(dir.path(), "p/s.jsonl", call.dump() + "\n"));
       },
       "not ended"},
      {"codex exited 0", [] { return codex("Wall time: 0.2 seconds\nProcess exited with code 0\nOutput:\nready"); }, "ok"},
      {"codex exited 1", [] { return codex("Wall time: 0.2 seconds\nProcess exited with code 1\nOutput:\nboom"); },
       "failed"},
      {"codex running",
       [] { return codex("Chunk ID: 3f2a1c\nWall time: 10.0 seconds\nProcess running with session ID 7\nOutput:\nready"); },
       "not ended"},
      {"codex running, words in output",
       [] { return codex("Wall time: 1 seconds\nProcess exited with code 0\nOutput:\nProcess running with session ID 7"); },
       "ok"},
      {"codex running, output as items",
       [] { return codex(json::array({{{"type", "input_text"}, {"text", "Wall time: 9 seconds\nProcess running with session ID 3\nOutput:\n"}}})); },
       "not ended"},
      {"codex exited 1, output as items",
       [] { return codex(json::array({{{"type", "input_text"}, {"text", "Wall time: 1 seconds\nProcess exited with code 1\nOutput:\nboom"}}})); },
       "failed"},
      {"copilot exited", [&] { return copilot(dev, "ready\n<exited with exit code 0>"); }, "ok"},
      {"copilot async running", [&] { return copilot(async, "<command started in background with shellId: 1>"); },
       "not ended"},
      {"copilot async done", [&] { return copilot(async, "ready\n<shellId: 1 completed with exit code 2>"); }, "failed"},
      {"gemini ended", [&] { return gemini(dev, "success", "ready"); }, "ok"},
      {"gemini executing", [&] { return gemini(dev, "executing", "partial"); }, "not ended"},
      {"gemini background", [&] { return gemini(gemini_background, "success", "Background PIDs: 41"); }, "not ended"},
      {"cursor ended", [&] { return cursor(dev, "completed", {{"output", "ready"}, {"exitCode", 0}}); }, "ok"},
      {"cursor loading with output", [&] { return cursor(dev, "loading", {{"output", "partial"}}); }, "not ended"},
      {"cursor background",
       [&] { return cursor(gemini_background, "completed", {{"output", "started"}}); }, "not ended"},
      {"opencode completed",
       [&] { return opencode({{"status", "completed"}, {"input", dev}, {"output", "ready"}, {"metadata", {{"exit", 0}}}}); },
       "ok"},
      {"opencode running", [&] { return opencode({{"status", "running"}, {"input", dev}}); }, "not ended"},
      {"opencode pending", [&] { return opencode({{"status", "pending"}, {"input", dev}}); }, "not ended"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.label;
}

// A mistyped command fixed by one that has not ended teaches nothing; the same fix that ended
// is learned. Checked through the scan on each agent's form of "not ended".
TEST(CallsNotEnded, LearnPairsNoFixWithACallStillRunning) {
  auto shell = [](std::string command, std::optional<ToolResult> result) {
    SessionToolCall call;
    call.session_id = "s";
    call.input = ToolInput{.kind = ToolInputKind::Bash, .text = std::move(command), .other_input = nullptr};
    call.result = std::move(result);
    return call;
  };
  auto learned = [&](std::optional<ToolResult> fix) {
    CorrectionScanner scanner;
    std::vector<SessionToolCall> calls;
    calls.push_back(shell("npm rn dev", ToolResult{.content = "Unknown command: \"rn\"", .is_error = true,
                                                   .status_recorded = true}));
    calls.push_back(shell("npm run dev", std::move(fix)));
    scanner.add_session(std::move(calls));
    scanner.finish();
    return collect_corrections(scanner.table(), 1).size();
  };
  EXPECT_EQ(learned(ToolResult{.content = "ready", .status_recorded = true}), 1u);
  EXPECT_EQ(learned(ToolResult{.content = "Process running with session ID 7", .running = true}), 0u);
  EXPECT_EQ(learned(std::nullopt), 0u);
}

}  // namespace
}  // namespace vesk
