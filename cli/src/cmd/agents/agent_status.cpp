/*
 * Gathers, read-only, one status record for each of six coding agents: whether the agent seems
 * present, where its sessions live and how many or how large they are, whether vesk's hook is
 * registered with an intact and current script, what the hook rewrites now, which guidance blocks
 * exist and, for Gemini, the policy file. collect_agent_statuses builds each record with a
 * per-agent function, then fills in reach, guidance and policy in a second pass, because
 * current_reach reads the hook state set in the first. registered_hook_status reads the
 * registration file, then the script, then checks integrity and reach. Directory scans use a
 * bounded, non-recursive walk, and filesystem errors read as absence.
 */
#include "cmd/agents/agent_status.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/hook/vesk_on_path.hpp"
#include "cmd/init/guidance.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/init_state.hpp"
#include "cmd/init/hook_registration.hpp"
#include "cmd/init/settings_file.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "util/atomic_file.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Depth bound for walk: the starting directory is level 1, so directories down to level ten are
// listed, and subdirectories found at level ten are not entered.
constexpr int MAX_WALK_LEVELS = 10;
// Counts every entry of .github/hooks, JSON or not, so at most 50 names are looked at.
constexpr std::size_t COPILOT_SCAN_ENTRIES = 50;
// Per-file read cap for Copilot hook files: 10 × 1024 × 1024 bytes.
constexpr std::uintmax_t COPILOT_MAX_BYTES = 10485760;

// An error such as a missing or unreadable path reads as "not a directory".
bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Visits every entry below `dir` to ten levels, never following links; no recursion.
template <class Visit>
void walk(const fs::path& dir, Visit visit) {
  // Explicit stack of (directory, level) pairs in place of recursion; entries come depth-first
  // from the last directory pushed, in no set order.
  std::vector<std::pair<fs::path, int>> pending{{dir, 1}};
  while (!pending.empty()) {
    auto [current, level] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    // A directory that cannot be opened, or an error while stepping through it, ends only that
    // directory's loop, silently.
    fs::directory_iterator it(current, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code status_ec;
      // symlink_status, not status: a link to a directory is not a directory here, so it is handed
      // to visit as a link and never descended.
      fs::file_status status = it->symlink_status(status_ec);
      if (status_ec) continue;
      if (fs::is_directory(status)) {
        // A directory at the depth limit is dropped: neither entered nor passed to visit.
        if (level < MAX_WALK_LEVELS) pending.emplace_back(it->path(), level + 1);
        continue;
      }
      // visit receives non-directories only, with the link-level status already read.
      visit(*it, status);
    }
  }
}

// An unset variable gives none; a variable set to an empty string gives an empty string.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Default HookStatus: NotInstalled, no version, empty integrity.
HookStatus not_installed() { return HookStatus{}; }

HookStatus not_supported(std::string note) {
  return HookStatus{.state = HookStatus::State::NotSupported, .version = std::nullopt,
                    .integrity = "", .served_version = std::nullopt, .note = std::move(note)};
}

// Copilot CLI reads every JSON file of the repository's ".github/hooks".
HookStatus copilot_hook_files() {
  // Relative, so it resolves against the current working directory, the project being looked at.
  fs::path hooks_dir = ".github/hooks";
  std::error_code ec;
  fs::directory_iterator it(hooks_dir, ec);
  for (std::size_t seen = 0; !ec && it != fs::directory_iterator() && seen < COPILOT_SCAN_ENTRIES;
       it.increment(ec), ++seen) {
    std::string name = it->path().filename().string();
    // The length test leaves out a name that is only ".json".
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    auto text = read_confined(confine(it->path(), {}), COPILOT_MAX_BYTES);
    // A read error and an absent file are both skipped.
    if (!text || !*text) continue;
    auto value = parse_settings_text(**text, "");
    // Only files whose top-level "hooks" is an object take part; anything else, unparsable text
    // included, is passed over.
    if (!value || !value->is_object() || !value->contains("hooks") || !(*value)["hooks"].is_object()) continue;
    const json& hooks = (*value)["hooks"];
    auto pre = hooks.find("preToolUse");
    // The first vesk element in any file's preToolUse array reports Installed, with no version and
    // integrity "unknown", since no script is checked here.
    if (pre == hooks.end() || !pre->is_array()) continue;
    for (const json& element : *pre) {
      if (is_vesk_hook_element(element)) {
        return HookStatus{.state = HookStatus::State::Installed, .version = std::nullopt,
                          .integrity = "unknown", .served_version = std::nullopt, .note = ""};
      }
    }
  }
  return not_installed();
}

// The registered hook, looked for where the agent reads it: the user's own file, then the
// project's.
HookStatus agent_hook(AgentKind kind, const AgentEnv& env) {
  // The global registration is tried first, so an installed global hook is reported even when the
  // project also has one.
  for (Scope scope : {Scope::Global, Scope::Project}) {
    auto reg = hook_registration(kind, scope, env);
    // A kind with no registration for a scope skips that scope.
    if (!reg) continue;
    HookStatus status = registered_hook_status(*reg);
    if (status.state == HookStatus::State::Installed) return status;
  }
  // Copilot falls back to the repository hook files only when neither registration shows an
  // installed hook.
  if (kind == AgentKind::Copilot) return copilot_hook_files();
  return not_installed();
}

// Only the global scope; the file merely existing, vesk entry or not, counts as a sign of the
// agent.
bool hook_file_present(AgentKind kind, const AgentEnv& env) {
  auto reg = hook_registration(kind, Scope::Global, env);
  return reg && confined_entry_exists(reg->hook_file);
}

AgentStatus claude_status(const std::optional<fs::path>& home, const AgentEnv& env) {
  AgentStatus status;
  status.kind = AgentKind::ClaudeCode;
  // Where discover and learn read them (CLAUDE_CONFIG_DIR moves the store); subagent
  // transcripts count as files too.
  std::optional<fs::path> projects = claude_projects_dir();
  // The hook is read before sessions are checked, so an installed hook alone marks Claude Code
  // detected.
  status.hook = agent_hook(AgentKind::ClaudeCode, env);
  bool has_sessions = projects.has_value();
  status.detected = has_sessions || hook_file_present(AgentKind::ClaudeCode, env) ||
                    status.hook.state == HookStatus::State::Installed;
  if (has_sessions) {
    status.sessions = SessionsInfo{tilde_path(*projects, home),
                                   fmt::format("{} files", count_jsonl_files(*projects))};
  }
  // Relative to the current directory: the project's rules, not the user's.
  status.rules = RulesInfo{".claude/rules/", is_dir(".claude/rules")};
  return status;
}

AgentStatus codex_status(const std::optional<fs::path>& home) {
  AgentStatus status;
  status.kind = AgentKind::Codex;
  // Codex always reports NotSupported with this note, even without a home directory.
  status.hook = not_supported("vesk registers no Codex hook: guidance only");
  // Without a home, the record stays undetected, with no sessions or rules.
  if (!home) return status;
  status.detected = is_dir(*home / ".codex");
  // Rollouts are counted as the session reader finds them: dated folders below sessions,
  // archived ones beside it, compressed or not.
  if (std::optional<fs::path> sessions = codex_sessions_dir()) {
    // A sessions directory alone counts as detection, even when ~/.codex is absent.
    status.detected = true;
    // A failed search shows as 0 files rather than an error.
    auto found = make_codex_provider(*sessions)->find_sessions(SessionFilter{});
    status.sessions = SessionsInfo{tilde_path(*sessions, home),
                                   fmt::format("{} files", found ? found->size() : 0)};
  }
  fs::path rules = *home / ".codex" / "instructions";
  status.rules = RulesInfo{tilde_path(rules, home), is_dir(rules)};
  return status;
}

AgentStatus gemini_status(const std::optional<fs::path>& home, const AgentEnv& env) {
  AgentStatus status;
  status.kind = AgentKind::Gemini;
  // The hook is read before the home check, so it is shown even without a home, though detected
  // then stays false.
  status.hook = agent_hook(AgentKind::Gemini, env);
  if (!home) return status;
  status.detected = is_dir(*home / ".gemini") || status.hook.state == HookStatus::State::Installed;
  if (std::optional<fs::path> chats = gemini_tmp_dir()) {
    status.detected = true;
    status.sessions = SessionsInfo{tilde_path(*chats, home),
                                   fmt::format("{} files", count_jsonl_files(*chats))};
  }
  fs::path settings = *home / ".gemini" / "settings.json";
  std::error_code ec;
  // For Gemini the rules entry is settings.json, tested as a regular file, not a directory.
  status.rules = RulesInfo{tilde_path(settings, home), fs::is_regular_file(settings, ec)};
  return status;
}

AgentStatus copilot_status(const AgentEnv& env) {
  AgentStatus status;
  status.kind = AgentKind::Copilot;
  status.hook = agent_hook(AgentKind::Copilot, env);
  // The global registration's config_dir also counts as a sign of Copilot.
  auto global = hook_registration(AgentKind::Copilot, Scope::Global, env);
  status.detected = is_dir(".github/hooks") || (global && is_dir(global->config_dir)) ||
                    status.hook.state == HookStatus::State::Installed;
  if (std::optional<fs::path> sessions = copilot_session_dir()) {
    status.detected = true;
    // Shortened against home_directory(), not env.home.
    status.sessions = SessionsInfo{tilde_path(*sessions, home_directory()),
                                   fmt::format("{} files", count_jsonl_files(*sessions))};
  }
  return status;
}

AgentStatus cursor_status(const std::optional<fs::path>& home, const AgentEnv& env) {
  AgentStatus status;
  status.kind = AgentKind::Cursor;
  // Project rules are filled in before the home check, so they show even when home is unknown.
  status.rules = RulesInfo{".cursor/rules/", is_dir(".cursor/rules")};
  if (!home) return status;
  fs::path config = agent_config_dir(AgentKind::Cursor, *home);
  // Without a home, the early return leaves the hook at NotInstalled without looking.
  status.hook = agent_hook(AgentKind::Cursor, env);
  status.detected = is_dir(config) || hook_file_present(AgentKind::Cursor, env) ||
                    status.hook.state == HookStatus::State::Installed;
  // Cursor's sessions entry is the total size of its config directory, not a file count.
  if (is_dir(config)) status.sessions = SessionsInfo{tilde_path(config, home), size_display(dir_size(config))};
  return status;
}

AgentStatus opencode_status(const std::optional<fs::path>& home) {
  AgentStatus status;
  status.kind = AgentKind::OpenCode;
  // VESK_OPENCODE_DIR overrides the default, a relative ".opencode" under the current directory.
  fs::path dir = env_text("VESK_OPENCODE_DIR").value_or(".opencode");
  status.detected = is_dir(dir);
  if (std::optional<fs::path> db = opencode_db_path()) {
    // One database holds every session.
    std::error_code ec;
    // A size error shows as 0 bytes while the agent still counts as detected.
    std::uintmax_t size = fs::file_size(*db, ec);
    status.detected = true;
    status.sessions = SessionsInfo{tilde_path(*db, home), size_display(ec ? 0 : size)};
  } else if (status.detected) {
    // With no database, only the directory's top-level regular files are counted.
    status.sessions = SessionsInfo{tilde_path(dir, home), fmt::format("{} files", count_files(dir))};
  }
  status.hook = not_supported("vesk registers no OpenCode plugin: guidance only");
  return status;
}

// The PATH of this run stands for the agent's: looked up once, it runs `vesk --version`.
VeskOnPath vesk_on_this_path() {
  // Function-local static: the first call runs the lookup and every later call in the process
  // reuses its answer.
  static const VeskOnPath found = find_vesk_on_path();
  return found;
}

// "ok" only when the script is the one this version writes and would reach this version.
std::string reach_of(const std::string& script, AgentKind kind) {
  // An exact text comparison: any byte difference, an edit included, reads as outdated.
  if (script != hook_script_text(VESK_PROGRAM_VERSION, kind)) return "outdated, run `vesk init`";
  switch (vesk_on_this_path()) {
    case VeskOnPath::ThisVersion: return "ok";
    case VeskOnPath::Missing: return "vesk not on PATH";
    case VeskOnPath::OtherVersion: return "another vesk version first on PATH";
  }
  // Reached only for a value outside the enum's three cases.
  return "unknown";
}

// The value the script exports as VESK_HOOK_VERSION, edited or not; none when it exports none.
std::optional<std::string> served_version(std::string_view script) {
  // Example: a line `  export VESK_HOOK_VERSION='1.2'` is trimmed and loses its matching quotes,
  // giving 1.2; mismatched quotes, as in `"1.2'`, are kept as written.
  constexpr std::string_view EXPORT = "export VESK_HOOK_VERSION=";
  std::optional<std::string> found;
  while (!script.empty()) {
    std::string_view line = script.substr(0, script.find('\n'));
    // The last line may have no newline: find gives npos, the substr takes the rest, and min keeps
    // the removal within the view.
    script.remove_prefix(std::min(script.size(), line.size() + 1));
    line = trim_ascii_blanks(line);
    if (!line.starts_with(EXPORT)) continue;
    std::string_view value = line.substr(EXPORT.size());
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    found = std::string(value);  // the last one is the one the shell keeps
  }
  return found;
}

}  // namespace

// Integrity runs through: unreadable script "unknown", absent script "missing", failed manifest
// check "unknown", mismatch "tampered", else reach_of's verdict; version fields are set only when
// the script was read.
HookStatus registered_hook_status(const HookRegistration& reg) {
  auto text = read_confined(reg.hook_file, SETTINGS_MAX_BYTES);
  // An unreadable, absent or vesk-free registration file all give the default NotInstalled.
  if (!text || !*text || !read_hook_file_facts(reg, **text).vesk_entry) return HookStatus{};
  HookStatus status;
  status.state = HookStatus::State::Installed;
  auto script = read_confined(reg.script(), SETTINGS_MAX_BYTES);
  if (!script) {
    status.integrity = "unknown";
  } else if (!*script) {
    status.integrity = "missing";
  } else {
    status.version = hook_script_version(**script);
    status.served_version = served_version(**script);
    auto intact = verify_hook_integrity(reg.config_dir, agent_cli_name(reg.kind), reg.script().full());
    // The integrity check yields an error, false or true; only true goes on to the script and PATH
    // checks.
    status.integrity = !intact ? "unknown" : !*intact ? "tampered" : reach_of(**script, reg.kind);
  }
  return status;
}

// Top level only; links and directories are not counted.
std::size_t count_files(const fs::path& dir) {
  std::size_t count = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    if (fs::is_regular_file(it->symlink_status(status_ec)) && !status_ec) ++count;
  }
  return count;
}

// Counts regular files with the exact, case-sensitive ".jsonl" extension, to the walk's depth
// bound.
std::size_t count_jsonl_files(const fs::path& dir) {
  std::size_t count = 0;
  walk(dir, [&](const fs::directory_entry& entry, fs::file_status status) {
    if (fs::is_regular_file(status) && entry.path().extension() == ".jsonl") ++count;
  });
  return count;
}

// Sums lstat sizes of the non-directory entries, so a link adds its own size, not its target's;
// entries lstat fails on add nothing.
std::uintmax_t dir_size(const fs::path& dir) {
  std::uintmax_t total = 0;
  walk(dir, [&](const fs::directory_entry& entry, fs::file_status status) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0) total += static_cast<std::uintmax_t>(info.st_size);
    (void)status;
  });
  return total;
}

// Powers of 1024: 1023 gives "1023 bytes", 1536 gives "1.5 KB", 1048576 gives "1.0 MB".
std::string size_display(std::uintmax_t bytes) {
  auto value = static_cast<double>(bytes);
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", value / 1024);
  if (bytes < 1073741824) return fmt::format("{:.1f} MB", value / 1048576);
  return fmt::format("{:.1f} GB", value / 1073741824);
}

// A textual prefix match on home plus a trailing slash: with home /home/ab, /home/abc/x is left
// whole, and home itself is not shortened.
std::string tilde_path(const fs::path& path, const std::optional<fs::path>& home) {
  if (home && !home->empty()) {
    std::string text = path.string();
    std::string prefix = home->string();
    if (!prefix.ends_with('/')) prefix += '/';
    if (text.starts_with(prefix)) return "~/" + text.substr(prefix.size());
  }
  return path.string();
}

namespace {

// The hook's reach as it stands: nothing without an installed hook, with one whose script
// is missing or of another version (edited or not: the hook serves only its own version's
// script), or where the PATH finds no vesk of this version for the script to run.
HookReach current_reach(const AgentStatus& status) {
  // Agents without a hook get their reach from installed_hook_reach with an empty path.
  if (status.hook.state == HookStatus::State::NotSupported) return installed_hook_reach(status.kind, {});
  if (status.hook.state == HookStatus::State::NotInstalled) {
    return {RewriteReach::Nothing, fmt::format("no hook installed: `vesk init --agent {}` installs it",
                                               agent_cli_name(status.kind))};
  }
  const std::string& integrity = status.hook.integrity;
  const std::optional<std::string>& version = status.hook.served_version;
  // Checks run in order: missing script, then outdated script or a served version other than this
  // one, then the PATH; the first that fails decides.
  if (integrity == "missing") return {RewriteReach::Nothing, "the hook's script is missing: every line runs as written"};
  if (integrity.starts_with("outdated") || (version && *version != VESK_PROGRAM_VERSION)) {
    return {RewriteReach::Nothing,
            fmt::format("the hook's script is {}, not this vesk's {}: it rewrites nothing until `vesk init --agent {}` "
                        "installs this version's",
                        version ? fmt::format("of version {}", display_name(*version)) : std::string("of another version"),
                        VESK_PROGRAM_VERSION, agent_cli_name(status.kind))};
  }
  // Reached only with a present, current script; PATH trouble still means nothing is rewritten.
  switch (vesk_on_this_path()) {
    case VeskOnPath::ThisVersion: break;
    case VeskOnPath::Missing:
      return {RewriteReach::Nothing, "`vesk` is not on the PATH, so the hook's script cannot run it: every line runs as written"};
    case VeskOnPath::OtherVersion:
      return {RewriteReach::Nothing,
              fmt::format("another vesk version is first on the PATH, and the hook serves only {}: every line runs "
                          "as written",
                          VESK_PROGRAM_VERSION)};
  }
  std::error_code ec;
  // A failed current_path call passes an empty path.
  return installed_hook_reach(status.kind, fs::current_path(ec));
}

// Global, then project; a file missing, unreadable or without vesk's block adds no entry.
std::vector<GuidanceInfo> guidance_files(AgentKind kind, const AgentEnv& env) {
  std::vector<GuidanceInfo> found;
  for (Scope scope : {Scope::Global, Scope::Project}) {
    auto file = instruction_file(kind, scope, env);
    if (!file) continue;
    auto text = read_confined(*file, GUIDANCE_FILE_MAX_BYTES);
    if (!text || !*text) continue;
    auto range = find_agent_block(**text, kind);
    if (!range) continue;
    // The block is the half-open byte range [first, second) of the file.
    std::string_view block = std::string_view(**text).substr(range->first, range->second - range->first);
    std::string path = scope == Scope::Project ? file->relative.string() : tilde_path(file->full(), env.home);
    // Current only when byte-equal to the block this version writes for that agent and scope.
    found.push_back(GuidanceInfo{.path = path, .current = block == guidance_block(VESK_PROGRAM_VERSION, kind, scope)});
  }
  return found;
}

std::optional<PolicyInfo> gemini_policy_info(const AgentEnv& env) {
  std::optional<GeminiPolicyState> state = gemini_policy_state();
  if (!state) return std::nullopt;
  // loadable is set only for a present file.
  return PolicyInfo{.path = tilde_path(state->path, env.home), .present = state->present,
                    .unchanged = state->unchanged,
                    .loadable = state->present ? std::optional<bool>(state->loadable) : std::nullopt};
}

}  // namespace

// Six records in a fixed order, which the text and JSON output keep.
std::vector<AgentStatus> collect_agent_statuses() {
  AgentEnv env = AgentEnv::from_env();
  std::optional<fs::path> home = env.home;
  std::vector<AgentStatus> statuses = {claude_status(home, env), codex_status(home),       gemini_status(home, env),
                                       copilot_status(env),      cursor_status(home, env), opencode_status(home)};
  // A second pass because current_reach depends on the hook state each per-agent function set.
  for (AgentStatus& status : statuses) {
    status.rewrites = current_reach(status);
    status.guidance = guidance_files(status.kind, env);
    // Policy is looked up for Gemini only; other agents leave it empty.
    if (status.kind == AgentKind::Gemini) status.policy = gemini_policy_info(env);
  }
  return statuses;
}

}  // namespace vesk
