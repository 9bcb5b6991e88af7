/*
 * Works out, for each agent, what vesk's installed hook will really rewrite, as a reach level plus
 * one clause saying why, for `init` and `agents` to print. Codex, OpenCode and Copilot get a fixed
 * "nothing". Gemini CLI depends on vesk's policy file and on the other .toml policy files beside
 * it. Claude Code and Cursor depend on the rules loaded for the session's project, and any hook
 * switch-off or unreadable rule source turns the answer into "nothing" before the per-agent answer
 * is given. Paths in every message go through `shown`, so they read as the user knows them.
 */
#include "cmd/init/hook_reach.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cmd/hook/gemini_policy_check.hpp"
#include "cmd/hook/gemini_rule_match.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "cmd/hook/rule_sources.hpp"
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
    // The prefix keeps its trailing slash so that a home of "/home/a" does not match "/home/ab/x";
    // with home "/home/a", "/home/a/.gemini/policies/x.toml" becomes "~/.gemini/policies/x.toml".
    if (!prefix.ends_with('/')) prefix += '/';
    if (text.starts_with(prefix)) text = "~/" + text.substr(prefix.size());
  }
  return display_name(text);
}

// A rule of the user's other policy files (auto-saved.toml, where Gemini CLI saves "allow
// for all future sessions") that decides a `vesk` line: Gemini then judges every rewrite by
// it, so the hook rewrites nothing, and an "allow" there runs any `vesk` line unasked. The
// file and the rule as the user finds it; none when no such rule is there.
std::optional<std::string> gemini_rule_on_vesk(const fs::path& folder) {
  // A sample `vesk` shell call: any rule that may match it is reported as one that decides `vesk`
  // lines.
  const nlohmann::json probe{{"command", "vesk pkg --run npm publish"}};
  std::error_code ec;
  std::vector<fs::path> files;
  // `increment(ec)` ends the loop on the first error, so an unreadable folder yields no files and
  // no rule.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // vesk's own policy file is left out here; `gemini_policy_state` judges it instead.
    if (it->path().extension() == ".toml" && it->path().filename() != GEMINI_POLICY_FILE_NAME) files.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes the reported file the first by name on every
  // run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    auto text = read_confined(confine(file, {}), POLICY_READ_LIMIT);
    // A file whose read fails or gives no text is skipped rather than failing the whole check.
    if (!text || !*text) continue;
    std::optional<std::vector<PolicyRuleFields>> rules = read_policy_rules(**text);
    if (!rules) continue;
    for (const PolicyRuleFields& rule : *rules) {
      if (!rule_may_match_shell_call(rule, probe)) continue;
      std::string fields;
      // Only these four fields are quoted, each by its first string, and absent or empty ones are
      // dropped: a rule with only toolName and decision shows as `toolName = "run_shell_command",
      // decision = "allow"`.
      for (const char* key : {"toolName", "commandPrefix", "commandRegex", "decision"}) {
        auto field = rule.find(key);
        if (field == rule.end() || field->second.strings.empty()) continue;
        fields += fmt::format("{}{} = \"{}\"", fields.empty() ? "" : ", ", key,
                              display_name(field->second.strings.front()));
      }
      // The first matching rule, in sorted file order, is the one reported.
      return fmt::format("the rule [{}] in {} decides every `vesk` line (`vesk pkg --run npm publish` too), so "
                         "Gemini CLI judges each rewrite by it: remove that [[rule]] from the file",
                         fields, shown(file));
    }
  }
  return std::nullopt;
}

// "KEY is true in FILE", the file as the user knows it.
std::string shown_setting(const std::string& setting) {
  constexpr std::string_view IN = " in ";
  // The text before the first " in " is kept as written and the rest is shown as a path. "X is
  // true in /home/a/.claude/settings.json" becomes "X is true in ~/.claude/settings.json"; with no
  // " in ", the whole text is kept.
  std::size_t at = setting.find(IN);
  if (at == std::string::npos) return display_name(setting);
  return display_name(setting.substr(0, at + IN.size())) + shown(setting.substr(at + IN.size()));
}

// The checks run in order (home folder known, file present, bytes unchanged, no other rule on
// `vesk`), and only a file that passes all of them gives KnownSafe.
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
  if (std::optional<std::string> rule = gemini_rule_on_vesk(policy->path.parent_path())) {
    return {RewriteReach::Nothing, *rule};
  }
  return {RewriteReach::KnownSafe,
          fmt::format("git status/diff/log/show, ls, grep -r and find lines Gemini CLI runs without asking, "
                      "under {}; every other line runs as written",
                      shown(policy->path))};
}

}  // namespace

std::string_view reach_key(RewriteReach reach) {
  switch (reach) {
    case RewriteReach::ReadOnlyAndAllowed: return "read_only_and_allowed";
    case RewriteReach::KnownSafe: return "known_safe";
    case RewriteReach::AllowedOnly: return "allowed_only";
    case RewriteReach::Nothing: return "nothing";
  }
  // Reached only for a value outside the four enumerators, for example one made by a cast.
  return "nothing";
}

std::string_view reach_words(RewriteReach reach) {
  switch (reach) {
    case RewriteReach::ReadOnlyAndAllowed: return "only read-only lines and lines your allow rules allow";
    case RewriteReach::KnownSafe: return "only known-safe lines";
    case RewriteReach::AllowedOnly: return "only lines your allow rules allow";
    case RewriteReach::Nothing: return "nothing";
  }
  return "nothing";
}

// Without a user policy folder there is no state at all. Otherwise `unchanged` and `loadable` are
// false whenever the file is absent, because each of them requires `present` first.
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

// These agents get fixed answers without reading any of their files.
HookReach installed_hook_reach(AgentKind kind, const fs::path& project) {
  switch (kind) {
    case AgentKind::Codex: return {RewriteReach::Nothing, "vesk registers no hook for Codex CLI: guidance only"};
    case AgentKind::OpenCode:
      return {RewriteReach::Nothing, "OpenCode runs plugins, not command hooks: guidance only"};
    case AgentKind::Gemini: return gemini_reach();
    case AgentKind::Copilot:
      return {RewriteReach::Nothing,
              "Copilot CLI keys its approvals on a command's first word, so a rewritten line would be asked "
              "about as `vesk`, and whether a hook's approval skips that prompt is not settled: every line runs "
              "as written"};
    default: break;
  }
  // Where the agent runs no user hook, or vesk cannot read its rules, no line is rewritten.
  SessionPlace place;
  // With no project, only the user's own rule files are read; otherwise the project serves both as
  // the project root and as the working folder.
  if (!project.empty()) place = SessionPlace{.projects = {project}, .cwd = project};
  AgentRules found = load_agent_rules(kind, place);
  // The third value, `hook_runs`, is false only in this case, where the agent's settings stop
  // every user hook.
  if (found.hooks_off) {
    return {RewriteReach::Nothing,
            fmt::format("{} runs no user hook while {}, so the hook will not run: every line runs as written",
                        agent_display_name(kind), shown_setting(*found.hooks_off)),
            false};
  }
  const ShellPermissionRules& rules = found.rules;
  // Unreadable files are reported before unseen sources, and in each case only the first one is
  // named.
  if (!rules.unreadable.empty()) {
    return {RewriteReach::Nothing,
            fmt::format("{} cannot be read as {} reads it, so your rules there are unknown: every line runs as written",
                        shown(rules.unreadable.front()), agent_display_name(kind))};
  }
  if (!rules.unseen.empty()) {
    return {RewriteReach::Nothing,
            fmt::format("{}, and vesk cannot read them, so your rules are unknown: every line runs as written",
                        rules.unseen.front())};
  }
  switch (kind) {
    case AgentKind::ClaudeCode:
      return {RewriteReach::ReadOnlyAndAllowed,
              "git status/diff/log/show, ls, grep and find lines Claude Code runs without asking, and test "
              "runners, package managers and other lines once your allow rules allow them; every other line "
              "runs as written, so it is asked about in your own words, and none in plan, dontAsk or auto mode, "
              "nor in a session whose command line vesk cannot read"};
    case AgentKind::Cursor:
      return {RewriteReach::AllowedOnly,
              "Cursor takes a rewrite only with an approval, sent only for lines your Cursor CLI allow rules run "
              "unasked: Shell(...) in ~/.cursor/cli-config.json (or $XDG_CONFIG_HOME/cursor) or the .cursor/cli.json files "
              "from the repository top to the workspace; every other line "
              "runs as written"};
    default: break;
  }
  // Any kind not handled above ends here with nothing and an empty reason.
  return {RewriteReach::Nothing, ""};
}

}  // namespace vesk
