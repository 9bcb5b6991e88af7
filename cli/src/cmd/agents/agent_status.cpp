#include "cmd/agents/agent_status.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/init/init_state.hpp"
#include "cmd/init/read_text.hpp"
#include "cmd/init/settings_file.hpp"
#include "cmd/sessions/session_providers.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int MAX_WALK_LEVELS = 10;
constexpr std::size_t COPILOT_SCAN_ENTRIES = 50;
constexpr std::uintmax_t COPILOT_MAX_BYTES = 10485760;

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Visits every entry below `dir` to ten levels, never following links; no recursion.
template <class Visit>
void walk(const fs::path& dir, Visit visit) {
  std::vector<std::pair<fs::path, int>> pending{{dir, 1}};
  while (!pending.empty()) {
    auto [current, level] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code status_ec;
      fs::file_status status = it->symlink_status(status_ec);
      if (status_ec) continue;
      if (fs::is_directory(status)) {
        if (level < MAX_WALK_LEVELS) pending.emplace_back(it->path(), level + 1);
        continue;
      }
      visit(*it, status);
    }
  }
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Any "command" string containing "vesk" in the hooks object, at the top of an event's
// array or nested in its entries' "hooks" arrays as init writes them.
bool settings_name_vesk_hook(const json& settings) {
  if (!settings.is_object() || !settings.contains("hooks") || !settings["hooks"].is_object()) {
    return false;
  }
  auto names_vesk = [](const json& hook) {
    return hook.is_object() && hook.contains("command") && hook["command"].is_string() &&
           hook["command"].get_ref<const std::string&>().find("vesk") != std::string::npos;
  };
  for (const auto& [event, entries] : settings["hooks"].items()) {
    if (!entries.is_array()) continue;
    for (const json& entry : entries) {
      if (names_vesk(entry)) return true;
      if (!entry.is_object() || !entry.contains("hooks") || !entry["hooks"].is_array()) continue;
      for (const json& hook : entry["hooks"]) {
        if (names_vesk(hook)) return true;
      }
    }
  }
  return false;
}

HookStatus installed_ok() {
  return HookStatus{.state = HookStatus::State::Installed, .version = std::nullopt,
                    .integrity = "ok", .note = ""};
}

HookStatus not_installed() { return HookStatus{}; }

HookStatus not_supported(std::string note) {
  return HookStatus{.state = HookStatus::State::NotSupported, .version = std::nullopt,
                    .integrity = "", .note = std::move(note)};
}

HookStatus copilot_hook() {
  fs::path hooks_dir = ".github/hooks";
  std::error_code ec;
  fs::directory_iterator it(hooks_dir, ec);
  for (std::size_t seen = 0; !ec && it != fs::directory_iterator() && seen < COPILOT_SCAN_ENTRIES;
       it.increment(ec), ++seen) {
    std::string name = it->path().filename().string();
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec) || it->file_size(size_ec) > COPILOT_MAX_BYTES || size_ec) {
      continue;
    }
    auto text = read_text_file(it->path(), COPILOT_MAX_BYTES);
    if (text && text->find("vesk") != std::string::npos) return installed_ok();
  }
  // What `vesk init --agent copilot --project` writes.
  if (auto settings = read_json_file(".github/settings.json"); settings && holds_vesk_hook_entry(*settings)) {
    return installed_ok();
  }
  return not_installed();
}

HookStatus gemini_hook(const std::optional<fs::path>& home) {
  if (!home) return not_installed();
  auto settings = read_json_file(*home / ".gemini" / "settings.json");
  return settings && settings_name_vesk_hook(*settings) ? installed_ok() : not_installed();
}

AgentStatus claude_status(const std::optional<fs::path>& home) {
  AgentStatus status;
  status.kind = AgentKind::ClaudeCode;
  // Where discover and learn read them (CLAUDE_CONFIG_DIR moves the store); subagent
  // transcripts count as files too.
  std::optional<fs::path> projects = claude_projects_dir();
  status.detected = projects.has_value();
  if (status.detected) {
    status.sessions = SessionsInfo{tilde_path(*projects, home),
                                   fmt::format("{} files", count_jsonl_files(*projects))};
  }
  status.hook = check_claude_hook(home ? std::optional(*home / ".claude") : std::nullopt,
                                  "claude-code");
  status.rules = RulesInfo{".claude/rules/", is_dir(".claude/rules")};
  return status;
}

AgentStatus codex_status(const std::optional<fs::path>& home) {
  AgentStatus status;
  status.kind = AgentKind::Codex;
  status.hook = not_supported("experimental hooks only");
  if (!home) return status;
  status.detected = is_dir(*home / ".codex");
  // Rollouts lie in year/month/day folders below sessions.
  if (std::optional<fs::path> sessions = codex_sessions_dir()) {
    status.detected = true;
    status.sessions = SessionsInfo{tilde_path(*sessions, home),
                                   fmt::format("{} files", count_jsonl_files(*sessions))};
  }
  fs::path rules = *home / ".codex" / "instructions";
  status.rules = RulesInfo{tilde_path(rules, home), is_dir(rules)};
  return status;
}

AgentStatus gemini_status(const std::optional<fs::path>& home) {
  AgentStatus status;
  status.kind = AgentKind::Gemini;
  status.hook = gemini_hook(home);
  if (!home) return status;
  status.detected = is_dir(*home / ".gemini");
  if (std::optional<fs::path> chats = gemini_tmp_dir()) {
    status.detected = true;
    status.sessions = SessionsInfo{tilde_path(*chats, home),
                                   fmt::format("{} files", count_jsonl_files(*chats))};
  }
  fs::path settings = *home / ".gemini" / "settings.json";
  std::error_code ec;
  status.rules = RulesInfo{tilde_path(settings, home), fs::is_regular_file(settings, ec)};
  return status;
}

AgentStatus copilot_status() {
  AgentStatus status;
  status.kind = AgentKind::Copilot;
  status.detected = is_dir(".github/hooks");
  if (std::optional<fs::path> sessions = copilot_session_dir()) {
    status.detected = true;
    status.sessions = SessionsInfo{tilde_path(*sessions, home_directory()),
                                   fmt::format("{} files", count_jsonl_files(*sessions))};
  }
  status.hook = copilot_hook();
  return status;
}

AgentStatus cursor_status(const std::optional<fs::path>& home) {
  AgentStatus status;
  status.kind = AgentKind::Cursor;
  status.rules = RulesInfo{".cursor/rules/", is_dir(".cursor/rules")};
  if (!home) return status;
  fs::path config = agent_config_dir(AgentKind::Cursor, *home);
  status.detected = is_dir(config);
  if (status.detected) status.sessions = SessionsInfo{tilde_path(config, home), size_display(dir_size(config))};
  // Init records Cursor's script under the name "cursor".
  status.hook = check_claude_hook(config, "cursor");
  return status;
}

AgentStatus opencode_status() {
  AgentStatus status;
  status.kind = AgentKind::OpenCode;
  fs::path dir = env_text("VESK_OPENCODE_DIR").value_or(".opencode");
  status.detected = is_dir(dir);
  if (std::optional<fs::path> db = opencode_db_path()) {
    // One database holds every session.
    std::error_code ec;
    std::uintmax_t size = fs::file_size(*db, ec);
    status.detected = true;
    status.sessions = SessionsInfo{tilde_path(*db, home_directory()), size_display(ec ? 0 : size)};
  } else if (status.detected) {
    status.sessions = SessionsInfo{dir.string(), fmt::format("{} files", count_files(dir))};
  }
  status.hook = not_supported("TypeScript plugin model");
  return status;
}

}  // namespace

HookStatus check_claude_hook(const std::optional<fs::path>& config_dir, std::string_view agent_name) {
  if (!config_dir) return not_installed();
  auto settings = read_json_file(*config_dir / "settings.json");
  if (!settings || !holds_vesk_hook_entry(*settings)) return not_installed();
  HookStatus status;
  status.state = HookStatus::State::Installed;
  fs::path script = hook_script_path(*config_dir);
  if (auto text = read_text_file(script)) status.version = hook_script_version(*text);
  std::error_code ec;
  if (!fs::is_regular_file(script, ec)) {
    status.integrity = "missing";
    status.version = std::nullopt;
  } else if (auto intact = verify_hook_integrity(*config_dir, agent_name, script)) {
    status.integrity = *intact ? "ok" : "tampered";
  } else {
    status.integrity = "unknown";
  }
  return status;
}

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

std::size_t count_jsonl_files(const fs::path& dir) {
  std::size_t count = 0;
  walk(dir, [&](const fs::directory_entry& entry, fs::file_status status) {
    if (fs::is_regular_file(status) && entry.path().extension() == ".jsonl") ++count;
  });
  return count;
}

std::uintmax_t dir_size(const fs::path& dir) {
  std::uintmax_t total = 0;
  walk(dir, [&](const fs::directory_entry& entry, fs::file_status status) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0) total += static_cast<std::uintmax_t>(info.st_size);
    (void)status;
  });
  return total;
}

std::string size_display(std::uintmax_t bytes) {
  auto value = static_cast<double>(bytes);
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", value / 1024);
  if (bytes < 1073741824) return fmt::format("{:.1f} MB", value / 1048576);
  return fmt::format("{:.1f} GB", value / 1073741824);
}

std::string tilde_path(const fs::path& path, const std::optional<fs::path>& home) {
  if (home && !home->empty()) {
    std::string text = path.string();
    std::string prefix = home->string();
    if (!prefix.ends_with('/')) prefix += '/';
    if (text.starts_with(prefix)) return "~/" + text.substr(prefix.size());
  }
  return path.string();
}

std::vector<AgentStatus> collect_agent_statuses() {
  std::optional<fs::path> home = home_directory();
  return {claude_status(home), codex_status(home),  gemini_status(home),
          copilot_status(),    cursor_status(home), opencode_status()};
}

}  // namespace vesk
