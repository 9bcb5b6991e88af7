#include "cmd/init/hook_reach.hpp"

#include <fmt/format.h>

#include "cmd/hook/gemini_policy_check.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "util/atomic_file.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// Larger than the file vesk writes by far: a bigger one is not vesk's.
constexpr std::uintmax_t POLICY_READ_LIMIT = 1048576;

// The path as the user knows it: below the home folder with "~/".
std::string shown(const fs::path& path) {
  std::string text = path.string();
  if (std::optional<fs::path> home = home_directory(); home && !home->empty()) {
    std::string prefix = home->string();
    if (!prefix.ends_with('/')) prefix += '/';
    if (text.starts_with(prefix)) text = "~/" + text.substr(prefix.size());
  }
  return display_name(text);
}

HookReach gemini_reach() {
  std::optional<GeminiPolicyState> policy = gemini_policy_state();
  if (!policy) return {RewriteReach::Nothing, "no home folder is known, so vesk's Gemini CLI policy cannot be found"};
  if (!policy->present) {
    return {RewriteReach::Nothing,
            fmt::format("{} is missing, and Gemini CLI reads no workspace policies: it would ask about every "
                        "rewritten line; `vesk init --agent gemini` writes it",
                        shown(policy->path))};
  }
  if (!policy->unchanged) {
    return {RewriteReach::Nothing,
            fmt::format("{} is not the file this version writes; `vesk init --agent gemini` restores it",
                        shown(policy->path))};
  }
  return {RewriteReach::KnownSafe,
          fmt::format("git status/diff/log/show, ls, grep -r and find lines Gemini CLI runs without asking, "
                      "under {}; every other line runs as written",
                      shown(policy->path))};
}

}  // namespace

std::string_view reach_key(RewriteReach reach) {
  switch (reach) {
    case RewriteReach::Everything: return "everything";
    case RewriteReach::KnownSafe: return "known_safe";
    case RewriteReach::AllowedOnly: return "allowed_only";
    case RewriteReach::Nothing: return "nothing";
  }
  return "nothing";
}

std::string_view reach_words(RewriteReach reach) {
  switch (reach) {
    case RewriteReach::Everything: return "everything it has a rule for";
    case RewriteReach::KnownSafe: return "only known-safe lines";
    case RewriteReach::AllowedOnly: return "only lines your allow rules allow";
    case RewriteReach::Nothing: return "nothing";
  }
  return "nothing";
}

std::optional<GeminiPolicyState> gemini_policy_state() {
  std::optional<fs::path> dir = gemini_user_policy_dir();
  if (!dir) return std::nullopt;
  GeminiPolicyState state{.path = *dir / GEMINI_POLICY_FILE_NAME};
  auto text = read_confined(confine(state.path, {}), POLICY_READ_LIMIT);
  state.present = text && *text;
  state.unchanged = state.present && **text == gemini_vesk_policy_text();
  state.loadable = state.present && gemini_policy_loads(**text);
  return state;
}

HookReach installed_hook_reach(AgentKind kind, const fs::path& project) {
  switch (kind) {
    case AgentKind::Codex: return {RewriteReach::Nothing, "vesk registers no hook for Codex CLI: guidance only"};
    case AgentKind::OpenCode:
      return {RewriteReach::Nothing, "OpenCode runs plugins, not command hooks: guidance only"};
    case AgentKind::Gemini: return gemini_reach();
    default: break;
  }
  // Where vesk cannot read the agent's rules, no line can be judged, so none is rewritten.
  std::optional<fs::path> here = project.empty() ? std::nullopt : std::optional<fs::path>(project);
  ShellPermissionRules rules = load_shell_rules(kind, rule_folders(std::nullopt, {}, here));
  if (!rules.unreadable.empty()) {
    return {RewriteReach::Nothing,
            fmt::format("{} is not JSON {} reads, so your rules there are unknown: every line runs as written",
                        shown(rules.unreadable.front()), agent_display_name(kind))};
  }
  switch (kind) {
    case AgentKind::ClaudeCode:
      return {RewriteReach::Everything, "except lines your deny or ask rules match, and none in plan mode"};
    case AgentKind::Copilot:
      return {RewriteReach::Everything,
              "Copilot CLI's --allow-tool flags are not seen: with them a rewritten line is asked about unless "
              "shell(vesk) is allowed too"};
    case AgentKind::Cursor:
      return {RewriteReach::AllowedOnly,
              "Cursor takes a rewrite only with an approval, sent only for lines your Cursor CLI allow rules run "
              "unasked: Shell(...) in ~/.cursor/cli-config.json or a project's .cursor/cli.json; every other line "
              "runs as written"};
    default: break;
  }
  return {RewriteReach::Nothing, ""};
}

}  // namespace vesk
