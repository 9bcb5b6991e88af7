#include <gtest/gtest.h>

#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/hook_script.hpp"

namespace vesk {
namespace {

using nlohmann::json;

std::optional<HookCall> call_of(AgentKind kind, std::string_view payload) {
  return read_hook_call(kind, json::parse(payload));
}

TEST(AgentHook, ShellCallIsTakenFromEachAgentsPayload) {
  struct Case {
    AgentKind kind;
    const char* payload;
    const char* command;  // nullptr: no shell call
    bool rewritable;
  };
  const Case cases[] = {
      {AgentKind::ClaudeCode, R"({"tool_name":"Bash","tool_input":{"command":" git status ","timeout":600000}})", " git status ", true},
      {AgentKind::ClaudeCode, R"({"tool_input":{"command":"ls"}})", "ls", true},
      {AgentKind::ClaudeCode, R"({"tool_name":"PowerShell","tool_input":{"command":"ls"}})", nullptr, true},
      // Copilot CLI running a repository's Claude Code hook: it would ignore updatedInput and
      // could take the decision for the original command.
      {AgentKind::ClaudeCode, R"({"hook_event_name":"PreToolUse","tool_name":"bash","tool_input":{"command":"ls"}})", nullptr, true},
      {AgentKind::ClaudeCode, R"({"tool_name":"Bash","tool_input":{"command":["ls"]}})", nullptr, true},
      {AgentKind::ClaudeCode, "[1]", nullptr, true},
      {AgentKind::Gemini, R"({"hook_event_name":"BeforeTool","tool_name":"run_shell_command","tool_input":{"command":"git diff","dir_path":"src"}})", "git diff", true},
      {AgentKind::Gemini, R"({"tool_name":"read_file","tool_input":{"command":"x"}})", nullptr, true},
      {AgentKind::Gemini, R"({"tool_input":"ls"})", nullptr, true},
      {AgentKind::Copilot, R"({"sessionId":"s","toolName":"bash","toolArgs":{"command":"git log","description":"d"}})", "git log", true},
      {AgentKind::Copilot, R"({"toolName":"bash","toolArgs":"{\"command\":\"git log\"}"})", "git log", true},
      {AgentKind::Copilot, R"({"toolName":"view","toolArgs":{"path":"a"}})", nullptr, true},
      {AgentKind::Copilot, R"({"toolName":"bash","toolArgs":"{not json"})", nullptr, true},
      {AgentKind::Copilot, R"({"hook_event_name":"PreToolUse","tool_name":"bash","tool_input":{"command":"ls"}})", "ls", true},
      {AgentKind::Cursor, R"({"hook_event_name":"beforeShellExecution","command":"cargo test","cwd":"/tmp"})", "cargo test", false},
      {AgentKind::Cursor, R"({"command":"cargo test"})", "cargo test", false},
      {AgentKind::Cursor, R"({"hook_event_name":"preToolUse","tool_name":"Shell","tool_input":{"command":"cargo test"}})", "cargo test", true},
      {AgentKind::Cursor, R"({"hook_event_name":"preToolUse","tool_name":"Read","tool_input":{"command":"x"}})", nullptr, true},
      {AgentKind::Codex, R"({"tool_name":"Bash","tool_input":{"command":"ls"}})", nullptr, true},
      {AgentKind::OpenCode, R"({"tool_input":{"command":"ls"}})", nullptr, true},
  };
  for (const Case& c : cases) {
    std::optional<HookCall> call = call_of(c.kind, c.payload);
    if (c.command == nullptr) {
      EXPECT_FALSE(call) << c.payload;
      continue;
    }
    ASSERT_TRUE(call) << c.payload;
    EXPECT_EQ(call->command, c.command) << c.payload;
    EXPECT_EQ(call->rewritable, c.rewritable) << c.payload;
  }
  EXPECT_EQ(hook_support(AgentKind::Codex), HookSupport::Unavailable);
  EXPECT_EQ(hook_support(AgentKind::OpenCode), HookSupport::Unavailable);
}

TEST(AgentHook, RepliesKeepEveryArgumentAndCarryTheDecision) {
  const char* claude_payload =
      R"({"session_id":"s","permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Bash",)"
      R"("tool_input":{"command":"cargo build","run_in_background":true,"timeout":600000,"description":"Build"}})";
  HookCall claude = *call_of(AgentKind::ClaudeCode, claude_payload);
  json reply = *format_hook_response(AgentKind::ClaudeCode, claude, "vesk build cargo", HookDecision::Ask);
  const json& out = reply.at("hookSpecificOutput");
  EXPECT_EQ(reply.size(), 1u);
  EXPECT_EQ(out.at("hookEventName"), "PreToolUse");
  EXPECT_EQ(out.at("permissionDecision"), "ask");
  EXPECT_EQ(out.at("updatedInput"),
            json::parse(R"({"command":"vesk build cargo","run_in_background":true,"timeout":600000,"description":"Build"})"));
  EXPECT_EQ(format_hook_response(AgentKind::ClaudeCode, claude, "x", HookDecision::Allow)
                ->at("hookSpecificOutput").at("permissionDecision"),
            "allow");

  HookCall gemini = *call_of(AgentKind::Gemini,
      R"({"tool_name":"run_shell_command","tool_input":{"command":"git status","description":"d","dir_path":"src","is_background":false}})");
  reply = *format_hook_response(AgentKind::Gemini, gemini, "vesk git status", HookDecision::Allow);
  EXPECT_EQ(reply.at("decision"), "allow");
  EXPECT_EQ(reply.at("hookSpecificOutput").at("hookEventName"), "BeforeTool");
  EXPECT_EQ(reply.at("hookSpecificOutput").at("tool_input"),
            json::parse(R"({"command":"vesk git status","description":"d","dir_path":"src","is_background":false})"));
  EXPECT_FALSE(reply.contains("tool_input"));

  HookCall copilot = *call_of(AgentKind::Copilot,
      R"({"toolName":"bash","toolArgs":"{\"command\":\"git diff\",\"description\":\"Show diff\"}"})");
  reply = *format_hook_response(AgentKind::Copilot, copilot, "vesk git diff", HookDecision::Ask);
  EXPECT_EQ(reply, json::parse(R"({"modifiedArgs":{"command":"vesk git diff","description":"Show diff"},"permissionDecision":"ask"})"));

  HookCall cursor_tool = *call_of(AgentKind::Cursor,
      R"({"hook_event_name":"preToolUse","tool_name":"Shell","tool_input":{"command":"git status","cwd":"/p"}})");
  EXPECT_EQ(*format_hook_response(AgentKind::Cursor, cursor_tool, "vesk git status", HookDecision::Allow),
            json::parse(R"({"permission":"allow","updated_input":{"command":"vesk git status","cwd":"/p"}})"));
  // Cursor reads "ask" as deny or as allow depending on the release; beforeShellExecution
  // cannot take a changed command, and an "allow" there would approve the original.
  EXPECT_FALSE(format_hook_response(AgentKind::Cursor, cursor_tool, "vesk git status", HookDecision::Ask));
  HookCall cursor_shell = *call_of(AgentKind::Cursor, R"({"hook_event_name":"beforeShellExecution","command":"git status"})");
  for (HookDecision decision : {HookDecision::Allow, HookDecision::Ask}) {
    EXPECT_FALSE(format_hook_response(AgentKind::Cursor, cursor_shell, "vesk git status", decision));
  }
}

TEST(HookScript, InstalledTextAndRefusedPaths) {
  EXPECT_EQ(*hook_script_text("2.5.0", "/opt/my tools/vesk", AgentKind::ClaudeCode),
            "#!/usr/bin/env bash\n# vesk-hook v2.5.0\n# Generated by: vesk init -- do not edit "
            "manually\nexport VESK_HOOK_VERSION=\"2.5.0\"\nexec \"/opt/my tools/vesk\" rewrite "
            "--hook\n");
  EXPECT_TRUE(hook_script_text("2.5.0", "/usr/bin/vesk", AgentKind::Gemini)
                  ->ends_with(" rewrite --hook --agent gemini\n"));
  Result<std::string> dollar = hook_script_text("2.5.0", "/opt/$x/vesk", AgentKind::ClaudeCode);
  ASSERT_FALSE(dollar);
  EXPECT_EQ(dollar.error().message(),
            "binary path contains shell-unsafe character '$': /opt/$x/vesk\nhint: reinstall vesk "
            "to a path without special characters");
  EXPECT_TRUE(hook_script_text("2.5.0", "/a\nb", AgentKind::Cursor)
                  .error()
                  .message()
                  .starts_with("binary path contains shell-unsafe character '\\n': /a\nb"));

  EXPECT_TRUE(generate_hook_script("/usr/bin/vesk", "2.5.0", "cursor")
                  ->ends_with("exec \"/usr/bin/vesk\" rewrite --hook --agent cursor\n"));
  EXPECT_FALSE(generate_hook_script("/a$b", "2.5.0", "cursor"));
  EXPECT_FALSE(generate_hook_script("/a", "2.5.0;rm", "cursor"));
  EXPECT_FALSE(generate_hook_script("/a", "2.5.0", "cur sor"));
}

}  // namespace
}  // namespace vesk
