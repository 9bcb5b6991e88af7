#include "cmd/hook/hook_decision.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "cmd/hook/agent_process.hpp"
#include "cmd/hook/claude_command_line.hpp"
#include "cmd/hook/claude_read_only.hpp"
#include "cmd/hook/gemini_permission.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/hook_line.hpp"
#include "cmd/hook/plain_words.hpp"
#include "cmd/hook/rule_sources.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Modes whose judgement of a line vesk can restate; in the others (plan, dontAsk, auto) a
// hook's approval may run what the mode would have stopped or asked about.
constexpr std::array<std::string_view, 3> JUDGED_MODES = {"default", "acceptEdits", "bypassPermissions"};

bool denied_or_asked(PermissionOutcome outcome) {
  return outcome == PermissionOutcome::Deny || outcome == PermissionOutcome::Ask;
}

std::optional<fs::path> env_folder(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> call_folder(const HookCall& call) {
  if (call.cwd) return call.cwd;
  std::error_code ec;
  if (fs::path here = fs::current_path(ec); !ec) return here;
  return std::nullopt;
}

// Gemini CLI's folders: its project folder, else the repository around the call; then the
// call's own.
std::vector<fs::path> gemini_folders(const HookCall& call) {
  return rule_folders(env_folder("GEMINI_PROJECT_DIR"), call.workspace_roots, call_folder(call));
}

// Claude Code's rules for this session: its project is the folder the session started in,
// and its command line, read from its process, ranks above the project's files. A command
// line that cannot be read leaves the rules unknown.
AgentRules claude_session_rules(const HookCall& call) {
  SessionPlace place;
  place.cwd = call_folder(call);
  if (std::optional<fs::path> project = env_folder("CLAUDE_PROJECT_DIR")) place.projects.push_back(*project);
  AgentProcessSight sight = find_claude_process();
  if (!sight.process) {
    AgentRules rules = load_agent_rules(AgentKind::ClaudeCode, place);
    rules.rules.unseen.push_back(sight.unseen);
    return rules;
  }
  ClaudeCommandLine command_line = read_claude_command_line(sight.process->argv);
  command_line.folder = sight.process->cwd;
  return load_agent_rules(AgentKind::ClaudeCode, place, &command_line);
}

AgentRules cursor_session_rules(const HookCall& call) {
  return load_agent_rules(AgentKind::Cursor, SessionPlace{.projects = call.workspace_roots, .cwd = call_folder(call)});
}

bool rules_known(const ShellPermissionRules& rules) { return rules.unreadable.empty() && rules.unseen.empty(); }

// Claude Code asks about some compound lines with cd whatever the rules say, and which ones
// is not published; left as written in every mode, so that `vesk rewrite` can tell them.
bool compound_with_cd(const std::vector<SimpleCommand>& commands) {
  bool has_cd = std::any_of(commands.begin(), commands.end(), [](const SimpleCommand& command) {
    auto program = std::find_if(command.words.begin(), command.words.end(),
                                [](const ShellWord& word) { return !word.redirection; });
    return program != command.words.end() && program->text == "cd";
  });
  return has_cd && commands.size() > 1;
}

bool claude_line_may_run_unasked(std::string_view line) {
  std::optional<ShellLine> read = read_shell_line(trim_ascii_blanks(line));
  return read && !read->commands.empty() && !compound_with_cd(read->commands);
}

}  // namespace

bool approvable_rewrite(const ShellPermissionRules& rules, const LineRewrite& rewrite) {
  return rewrite.every_segment_rewritten && !denied_or_asked(judge_line(rules, rewrite.text));
}

bool claude_runs_unasked(const ShellPermissionRules& rules, std::string_view mode, std::string_view line) {
  if (!rules_known(rules)) return false;  // rules vesk cannot see may name the line
  if (std::find(JUDGED_MODES.begin(), JUDGED_MODES.end(), mode) == JUDGED_MODES.end()) return false;
  if (!claude_line_may_run_unasked(line)) return false;
  PermissionOutcome outcome = judge_line(rules, line);
  if (denied_or_asked(outcome)) return false;
  if (mode == "bypassPermissions") return true;
  std::string_view code = trim_ascii_blanks(line);
  std::optional<ShellLine> read = read_shell_line(code);
  if (!read) return false;
  const std::vector<SimpleCommand>& commands = read->commands;
  if (outcome == PermissionOutcome::Allow) return true;
  // Judged part by part: each command allowed by a rule or read-only to Claude Code.
  return std::all_of(commands.begin(), commands.end(), [&](const SimpleCommand& command) {
    std::string_view written = code.substr(command.begin, command.end - command.begin);
    return judge_line(rules, written) == PermissionOutcome::Allow || claude_read_only_command(command);
  });
}

bool hook_may_rewrite(AgentKind agent, std::string_view line, const LineRewrite& rewrite) {
  // An approval may cover nothing vesk did not write.
  if (rewrite.kind != RewriteKind::Rewritten || !rewrite.every_segment_rewritten) return false;
  // The agents judge the words as written.
  if (!written_in_plain_words(line)) return false;
  switch (agent) {
    case AgentKind::ClaudeCode: return claude_line_may_run_unasked(line);
    case AgentKind::Cursor: return true;
    case AgentKind::Gemini: return gemini_rewrite_covered(line, rewrite.text).has_value();
    case AgentKind::Copilot:
    case AgentKind::Codex:
    case AgentKind::OpenCode: return false;
  }
  return false;
}

LineRewrite hook_line_for_agent(AgentKind agent, std::string_view line) {
  LineRewrite rewrite = rewrite_for_hook(line);
  if (rewrite.kind == RewriteKind::Rewritten && !hook_may_rewrite(agent, line, rewrite)) return {};
  return rewrite;
}

std::optional<HookDecision> hook_decision(AgentKind agent, const HookCall& call, const LineRewrite& rewrite) {
  if (!hook_may_rewrite(agent, call.command, rewrite)) return std::nullopt;
  switch (agent) {
    case AgentKind::ClaudeCode: {
      AgentRules session = claude_session_rules(call);
      // With bypass mode turned off, Claude Code does not run lines unasked in it.
      std::string_view mode = call.permission_mode;
      if (mode == "bypassPermissions" && session.bypass_disabled) mode = "default";
      if (!claude_runs_unasked(session.rules, mode, call.command)) return std::nullopt;
      if (!approvable_rewrite(session.rules, rewrite)) return std::nullopt;
      return HookDecision::Allow;
    }
    case AgentKind::Cursor: {
      // Only the user's allow rules run a line unasked that vesk can see.
      ShellPermissionRules rules = cursor_session_rules(call).rules;
      if (!rules_known(rules) || judge_line(rules, call.command) != PermissionOutcome::Allow) return std::nullopt;
      if (!approvable_rewrite(rules, rewrite)) return std::nullopt;
      return HookDecision::Allow;
    }
    case AgentKind::Gemini:
      // Gemini judges the rewritten call by its own policy engine, where vesk's policy file
      // decides it as the original; its replies cannot approve.
      if (!gemini_rewrite_keeps_decision(call, rewrite.text, gemini_folders(call))) return std::nullopt;
      return HookDecision::None;
    case AgentKind::Copilot:
      // Its saved approvals key on the first word, so a `vesk` line is asked about where the
      // original was not; whether a command hook's "allow" skips that prompt is not settled.
    case AgentKind::Codex:
    case AgentKind::OpenCode: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vesk
