#include "cmd/hook/hook_decision.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "cmd/hook/claude_read_only.hpp"
#include "cmd/hook/gemini_permission.hpp"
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

std::vector<fs::path> project_dirs(AgentKind agent, const HookCall& call) {
  const char* variable = agent == AgentKind::ClaudeCode ? "CLAUDE_PROJECT_DIR"
                         : agent == AgentKind::Gemini   ? "GEMINI_PROJECT_DIR"
                                                        : nullptr;
  std::optional<fs::path> project;
  if (variable != nullptr) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0' && is_valid_utf8(value)) project = value;
  }
  std::optional<fs::path> cwd = call.cwd;
  if (!cwd) {
    std::error_code ec;
    if (fs::path here = fs::current_path(ec); !ec) cwd = std::move(here);
  }
  return rule_folders(project, call.workspace_roots, cwd);
}

// The rewrite keeps the original's decision under the user's rules: none of them denies or
// asks about it (a rule about vesk itself), and vesk wrote every command of it, so an
// approval covers nothing vesk did not write.
bool approvable_rewrite(const ShellPermissionRules& rules, const LineRewrite& rewrite) {
  return rewrite.every_segment_rewritten && !denied_or_asked(judge_line(rules, rewrite.text));
}

}  // namespace

bool claude_runs_unasked(const ShellPermissionRules& rules, std::string_view mode, std::string_view line) {
  if (!rules.unreadable.empty()) return false;  // rules vesk cannot see may name the line
  if (std::find(JUDGED_MODES.begin(), JUDGED_MODES.end(), mode) == JUDGED_MODES.end()) return false;
  PermissionOutcome outcome = judge_line(rules, line);
  if (denied_or_asked(outcome)) return false;
  if (mode == "bypassPermissions") return true;
  std::string_view code = trim_ascii_blanks(line);
  std::optional<ShellLine> read = read_shell_line(code);
  if (!read || read->commands.empty()) return false;
  const std::vector<SimpleCommand>& commands = read->commands;
  // Claude Code asks about some compound lines with cd whatever the rules say, and which
  // ones is not published.
  bool has_cd = std::any_of(commands.begin(), commands.end(), [](const SimpleCommand& command) {
    auto program = std::find_if(command.words.begin(), command.words.end(),
                                [](const ShellWord& word) { return !word.redirection; });
    return program != command.words.end() && program->text == "cd";
  });
  if (has_cd && commands.size() > 1) return false;
  if (outcome == PermissionOutcome::Allow) return true;
  // Judged part by part: each command allowed by a rule or read-only to Claude Code.
  return std::all_of(commands.begin(), commands.end(), [&](const SimpleCommand& command) {
    std::string_view written = code.substr(command.begin, command.end - command.begin);
    return judge_line(rules, written) == PermissionOutcome::Allow || claude_read_only_command(command);
  });
}

std::optional<HookDecision> hook_decision(AgentKind agent, const HookCall& call, const LineRewrite& rewrite) {
  if (rewrite.kind != RewriteKind::Rewritten) return std::nullopt;
  std::vector<fs::path> folders = project_dirs(agent, call);
  switch (agent) {
    case AgentKind::ClaudeCode: {
      ShellPermissionRules rules = load_shell_rules(agent, folders);
      if (!claude_runs_unasked(rules, call.permission_mode, call.command)) return std::nullopt;
      if (!approvable_rewrite(rules, rewrite)) return std::nullopt;
      return HookDecision::Allow;
    }
    case AgentKind::Cursor: {
      // Only the user's allow rules run a line unasked that vesk can see.
      ShellPermissionRules rules = load_shell_rules(agent, folders);
      if (!rules.unreadable.empty() || judge_line(rules, call.command) != PermissionOutcome::Allow) {
        return std::nullopt;
      }
      if (!approvable_rewrite(rules, rewrite)) return std::nullopt;
      return HookDecision::Allow;
    }
    case AgentKind::Gemini:
      // Gemini judges the rewritten call by its own policy engine, where vesk's policy file
      // decides it as the original; its replies cannot approve.
      if (!gemini_rewrite_keeps_decision(call, rewrite.text, folders)) return std::nullopt;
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
