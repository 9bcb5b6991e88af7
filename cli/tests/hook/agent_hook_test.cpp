/*
 * Checks the hook path from an agent's payload to its reply. read_hook_call takes a parsed payload
 * and yields a HookCall holding the shell command and whether the agent can take a changed one. It
 * yields nothing when the payload is not a shell call this agent's hook handles.
 * format_hook_response then turns that call, a rewritten line and a decision into the JSON reply,
 * or nothing when the agent could not act on that reply. hook_script_text gives the shell script
 * each agent installs, which hands the payload to vesk rewrite --hook.
 */
#include <gtest/gtest.h>

#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/hook_script.hpp"

namespace vesk {
namespace {

using nlohmann::json;

// json::parse throws on text that is not JSON, so every payload given here is valid JSON;
// malformed input appears only nested inside a string.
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
  // The command is kept exactly, surrounding blanks included; a missing tool_name still counts for
  // Claude Code, and Copilot's toolArgs is read both as an object and as a JSON string.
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
  // Codex and OpenCode have no usable hook, and their payloads above give no call.
  EXPECT_EQ(hook_support(AgentKind::Codex), HookSupport::Unavailable);
  EXPECT_EQ(hook_support(AgentKind::OpenCode), HookSupport::Unavailable);
}

TEST(AgentHook, RepliesKeepEveryArgumentAndCarryTheDecision) {
  const char* claude_payload =
      R"({"session_id":"s","permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Bash",)"
      R"("tool_input":{"command":"cargo build","run_in_background":true,"timeout":600000,"description":"Build"}})";
  HookCall claude = *call_of(AgentKind::ClaudeCode, claude_payload);
  // Only command changes: run_in_background, timeout and description come back in updatedInput
  // unchanged, beside the allow decision.
  json reply = *format_hook_response(AgentKind::ClaudeCode, claude, "vesk build cargo", HookDecision::Allow);
  EXPECT_EQ(reply, json::parse(R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":)"
                               R"({"command":"vesk build cargo","run_in_background":true,"timeout":600000,"description":"Build"}}})"));
  // Without a decision Claude Code would judge "vesk build cargo" itself: no such reply.
  EXPECT_FALSE(format_hook_response(AgentKind::ClaudeCode, claude, "vesk build cargo", HookDecision::None));

  HookCall gemini = *call_of(AgentKind::Gemini,
      R"({"tool_name":"run_shell_command","tool_input":{"command":"git status","description":"d","dir_path":"src","is_background":false}})");
  // Gemini's reply carries the rewritten tool_input and no decision, so None is the decision that
  // yields a reply here.
  reply = *format_hook_response(AgentKind::Gemini, gemini, "vesk git status", HookDecision::None);
  EXPECT_EQ(reply, json::parse(R"({"hookSpecificOutput":{"hookEventName":"BeforeTool","tool_input":)"
                               R"({"command":"vesk git status","description":"d","dir_path":"src","is_background":false}}})"));
  // Gemini CLI's "allow" still asks: no reply can carry the approval.
  EXPECT_FALSE(format_hook_response(AgentKind::Gemini, gemini, "vesk git status", HookDecision::Allow));

  HookCall copilot = *call_of(AgentKind::Copilot,
      R"({"toolName":"bash","toolArgs":"{\"command\":\"git diff\",\"description\":\"Show diff\"}"})");
  // toolArgs came in as a JSON string, yet modifiedArgs goes back as an object with the
  // description kept.
  EXPECT_EQ(*format_hook_response(AgentKind::Copilot, copilot, "vesk git diff", HookDecision::Allow),
            json::parse(R"({"modifiedArgs":{"command":"vesk git diff","description":"Show diff"},"permissionDecision":"allow"})"));
  // Its approvals key on the first word: a `vesk` line with no decision would be asked about.
  EXPECT_FALSE(format_hook_response(AgentKind::Copilot, copilot, "vesk git diff", HookDecision::None));

  HookCall cursor_tool = *call_of(AgentKind::Cursor,
      R"({"hook_event_name":"preToolUse","tool_name":"Shell","tool_input":{"command":"git status","cwd":"/p"}})");
  // Cursor's preToolUse reply needs a permission beside updated_input, and cwd is kept.
  EXPECT_EQ(*format_hook_response(AgentKind::Cursor, cursor_tool, "vesk git status", HookDecision::Allow),
            json::parse(R"({"permission":"allow","updated_input":{"command":"vesk git status","cwd":"/p"}})"));
  // Cursor reads "ask" as deny or as allow depending on the release and takes no rewrite
  // without a permission; beforeShellExecution cannot take a changed command at all.
  EXPECT_FALSE(format_hook_response(AgentKind::Cursor, cursor_tool, "vesk git status", HookDecision::None));
  HookCall cursor_shell = *call_of(AgentKind::Cursor, R"({"hook_event_name":"beforeShellExecution","command":"git status"})");
  // The beforeShellExecution form, read as not rewritable above, gets no reply under any decision.
  for (HookDecision decision : {HookDecision::Allow, HookDecision::None}) {
    EXPECT_FALSE(format_hook_response(AgentKind::Cursor, cursor_shell, "vesk git status", decision));
  }
}

TEST(HookScript, OneTextPerAgentRunningVeskByName) {
  std::string claude = hook_script_text("2.6.0", AgentKind::ClaudeCode);
  // The script opens with the shell line and a version tag built from the version given.
  EXPECT_TRUE(claude.starts_with("#!/bin/sh\n# vesk-hook v2.6.0\n")) << claude;
  EXPECT_NE(claude.find("export VESK_HOOK_VERSION=\"2.6.0\"\n"), std::string::npos);
  // vesk is run by name, and the script's last line is exit 0.
  EXPECT_NE(claude.find("\nvesk rewrite --hook\nexit 0\n"), std::string::npos);
  // Gemini's script runs vesk inside a command substitution with exec, with gemini named as the
  // agent.
  EXPECT_NE(hook_script_text("2.6.0", AgentKind::Gemini).find("$(exec vesk rewrite --hook --agent gemini)"), std::string::npos);
  // Agents pay for every program the script starts: vesk keeps its own time limit.
  EXPECT_EQ(claude.find("timeout"), std::string::npos);
  // The first slash after the export line must be the one in /dev/null, so the script holds no
  // other absolute path and relies on PATH to find vesk.
  EXPECT_EQ(claude.find('/', claude.find("export")), claude.find("/dev/null"));  // no path of this machine
}

}  // namespace
}  // namespace vesk
