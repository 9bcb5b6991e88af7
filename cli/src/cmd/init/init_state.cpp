#include "cmd/init/init_state.hpp"


#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/hook/hook_script.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/read_text.hpp"
#include "cmd/init/settings_file.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view EXPORT_PREFIX = "export VESK_HOOK_VERSION=\"";

bool inside(const fs::path& path, const fs::path& dir) {
  auto [dir_end, path_it] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return dir_end == dir.end();
}

std::optional<std::string> version_of_script(const fs::path& config_dir, std::string_view command) {
  std::string word = shell_unquote_word(command);
  fs::path script = !word.empty() && (word.front() == '.' || word.front() == '/')
                        ? fs::path(word)
                        : hook_script_path(config_dir);
  std::error_code ec;
  fs::path canonical_script = fs::canonical(script, ec);
  if (ec) return std::nullopt;
  fs::path canonical_hooks = fs::canonical(config_dir / "hooks", ec);
  if (ec || !inside(canonical_script, canonical_hooks)) return std::nullopt;
  auto text = read_text_file(canonical_script);
  if (!text) return std::nullopt;
  return hook_script_version(*text);
}

std::string_view first_vesk_command(const json& entry) {
  for (const json& hook : entry["hooks"]) {
    if (!hook.is_object()) continue;
    auto command = hook.find("command");
    if (command != hook.end() && command->is_string() &&
        command->get_ref<const std::string&>().find("vesk-rewrite") != std::string::npos) {
      return command->get_ref<const std::string&>();
    }
  }
  return {};
}

void read_hook_entries(const json& settings, InitState& state) {
  if (!settings.is_object() || !settings.contains("hooks") || !settings["hooks"].is_object()) return;
  const json& hooks = settings["hooks"];
  if (!hooks.contains("PreToolUse") || !hooks["PreToolUse"].is_array()) return;
  for (const json& entry : hooks["PreToolUse"]) {
    if (is_vesk_hook_entry(entry)) {
      state.hook_installed = true;
      state.hook_version = version_of_script(state.config_dir, first_vesk_command(entry));
      continue;
    }
    if (!entry.is_object()) continue;
    auto matcher = entry.find("matcher");
    if (matcher == entry.end() || *matcher != "Bash") continue;
    auto entry_hooks = entry.find("hooks");
    if (entry_hooks == entry.end() || !entry_hooks->is_array()) continue;
    for (const json& hook : *entry_hooks) {
      if (hook.is_object() && hook.contains("command") && hook["command"].is_string()) {
        state.other_bash_hooks.push_back(hook["command"].get<std::string>());
      }
    }
  }
}

std::optional<std::string> other_scope_warning(Scope scope, AgentKind kind) {
  Scope other = scope == Scope::Global ? Scope::Project : Scope::Global;
  auto dir = config_dir_for_scope(other, kind);
  if (!dir) return std::nullopt;
  fs::path settings = *dir / "settings.json";
  auto value = read_json_file(settings);
  if (!value || !holds_vesk_hook_entry(*value)) return std::nullopt;
  bool global = scope == Scope::Global;
  return fmt::format(
      "vesk hook is also installed {} ({})\n  Both hooks will fire, but this is harmless -- the "
      "second is a no-op.\n  To remove: vesk init {} --uninstall",
      global ? "in project" : "globally", settings.string(), global ? "--project" : "--global");
}

}  // namespace

std::optional<std::string> hook_script_version(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(HOOK_SCRIPT_VERSION_MARK)) {
      return std::string(line.substr(HOOK_SCRIPT_VERSION_MARK.size()));
    }
    if (line.size() >= 27 && line.starts_with(EXPORT_PREFIX) && line.back() == '"') {
      return std::string(line.substr(EXPORT_PREFIX.size(), line.size() - EXPORT_PREFIX.size() - 1));
    }
  }
  return std::nullopt;
}

fs::path hook_script_path(const fs::path& config_dir) {
  return config_dir / "hooks" / HOOK_SCRIPT_NAME;
}

Result<InitState> detect_init_state(Scope scope, AgentKind kind) {
  InitState state;
  std::error_code ec;
  state.binary_path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  state.version = VESK_PROGRAM_VERSION;
  auto dir = config_dir_for_scope(scope, kind);
  if (!dir) return std::unexpected(std::move(dir.error()));
  state.config_dir = *dir;
  state.settings_path = state.config_dir / "settings.json";
  state.settings_exists = fs::exists(state.settings_path, ec);
  if (auto value = read_json_file(state.settings_path)) {
    read_hook_entries(*value, state);
    if (value->is_object() && value->contains("extraKnownMarketplaces")) {
      const json& markets = (*value)["extraKnownMarketplaces"];
      state.marketplace_registered = markets.is_object() && markets.contains("vesk");
    }
  }
  state.other_scope_warning = other_scope_warning(scope, kind);
  state.agent_cli_name = agent_cli_name(kind);
  return state;
}

}  // namespace vesk
