#include "cmd/discover/hook_verdict.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/gemini_permission.hpp"
#include "cmd/hook/hook_decision.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "cmd/hook/rule_sources.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The rules of one agent in one project, read once per reading thread: a session's calls
// share them. A few projects are kept at a time.
const ShellPermissionRules& session_rules(AgentKind agent, std::string_view project) {
  constexpr std::size_t KEPT = 64;
  thread_local std::map<std::pair<AgentKind, std::string>, ShellPermissionRules> kept;
  thread_local std::string kept_environment;
  if (std::string environment = rules_environment(); environment != kept_environment) {
    kept.clear();
    kept_environment = std::move(environment);
  }
  auto key = std::pair{agent, std::string(project)};
  if (auto found = kept.find(key); found != kept.end()) return found->second;
  if (kept.size() == KEPT) kept.clear();
  SessionPlace place;
  if (!project.empty()) place = SessionPlace{.projects = {fs::path(project)}, .cwd = fs::path(project)};
  return kept.emplace(std::move(key), load_agent_rules(agent, place).rules).first->second;
}

bool rules_known(const ShellPermissionRules& rules) { return rules.unreadable.empty() && rules.unseen.empty(); }

bool denied_or_asked(const ShellPermissionRules& rules, std::string_view line) {
  PermissionOutcome outcome = judge_line(rules, line);
  return outcome == PermissionOutcome::Deny || outcome == PermissionOutcome::Ask;
}

// Claude Code and Cursor: rewritten where the original runs unasked; where it does not, an
// allow rule for it would let the hook rewrite it, unless a rule denies or asks about it.
HookVerdict by_rules(const ShellCallOrigin& origin, std::string_view command, const LineRewrite& rewrite) {
  const ShellPermissionRules& rules = session_rules(origin.agent, origin.project);
  if (!rules_known(rules) || !approvable_rewrite(rules, rewrite) || denied_or_asked(rules, command)) {
    return HookVerdict::LeftAsWritten;
  }
  bool unasked = origin.agent == AgentKind::ClaudeCode ? claude_runs_unasked(rules, "default", command)
                                                       : judge_line(rules, command) == PermissionOutcome::Allow;
  return unasked ? HookVerdict::Rewritten : HookVerdict::NeedsAllowRule;
}

}  // namespace

std::string rules_environment() {
  std::string values;
  for (const char* name : {"HOME", "CLAUDE_CONFIG_DIR", "XDG_CONFIG_HOME", "VESK_CLAUDE_MANAGED_DIR", "GEMINI_CLI_HOME"}) {
    const char* value = std::getenv(name);
    values += value == nullptr ? "-" : "=" + std::string(value);
    values.push_back('\0');
  }
  return values;
}

HookVerdict hook_verdict(const ShellCallOrigin& origin, std::string_view command, const HookRewrite& rewrite) {
  LineRewrite line{.kind = RewriteKind::Rewritten, .text = rewrite.line, .category = rewrite.category,
                   .compound = false, .every_segment_rewritten = rewrite.every_segment_rewritten};
  // What the hook leaves on the line's words alone (quoted words, a comment, Claude Code's
  // compound lines with cd, a line Gemini's policy file of vesk does not cover) needs no rules.
  if (!hook_may_rewrite(origin.agent, command, line)) return HookVerdict::LeftAsWritten;
  switch (origin.agent) {
    case AgentKind::ClaudeCode:
      // vesk's hook is registered for the Bash tool alone.
      if (origin.tool_name != "Bash") return HookVerdict::LeftAsWritten;
      return by_rules(origin, command, line);
    case AgentKind::Cursor: return by_rules(origin, command, line);
    case AgentKind::Gemini: {
      HookCall call{.command = std::string(command), .arguments = nlohmann::json{{"command", command}}};
      std::vector<fs::path> workspaces;
      if (!origin.project.empty()) {
        call.cwd = fs::path(origin.project);
        workspaces.push_back(*call.cwd);
      }
      return gemini_rewrite_keeps_decision(call, rewrite.line, workspaces) ? HookVerdict::Rewritten
                                                                            : HookVerdict::LeftAsWritten;
    }
    // Their hooks leave every line as written (see `hook_decision`).
    case AgentKind::Codex:
    case AgentKind::Copilot:
    case AgentKind::OpenCode: return HookVerdict::LeftAsWritten;
  }
  return HookVerdict::LeftAsWritten;
}

}  // namespace vesk
