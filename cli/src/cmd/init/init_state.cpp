/*
 * Reads what is installed for one agent and scope before init changes anything. detect_init_state
 * resolves the registration, reads the hook file for vesk's entry, the marketplace and other
 * commands, then reads the script for its version. Last, it looks at the other scope for a vesk
 * entry to warn about. Agents without a registration get only the binary, version and config
 * folder.
 */
#include "cmd/init/init_state.hpp"

#include <fmt/format.h>

#include "cmd/hook/hook_script.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/settings_file.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// The shell form of the version line. The version is what lies between this prefix and a closing
// quote.
constexpr std::string_view EXPORT_PREFIX = "export VESK_HOOK_VERSION=\"";

// Looks in the opposite scope's hook file. A read error, a missing file or no vesk entry there
// gives no warning.
std::optional<std::string> other_scope_warning(Scope scope, AgentKind kind, const AgentEnv& env) {
  Scope other = scope == Scope::Global ? Scope::Project : Scope::Global;
  auto reg = hook_registration(kind, other, env);
  if (!reg) return std::nullopt;
  auto text = read_confined(reg->hook_file, SETTINGS_MAX_BYTES);
  if (!text || !*text || !read_hook_file_facts(*reg, **text).vesk_entry) return std::nullopt;
  bool global = scope == Scope::Global;
  return fmt::format(
      "vesk hook is also installed {} ({})\n  Both hooks will fire, but this is harmless -- the "
      "second is a no-op.\n  To remove: vesk init {} --uninstall",
      global ? "in project" : "globally", reg->hook_file.full().string(),
      global ? "--project" : "--global");
}

}  // namespace

// Reads line by line, dropping one trailing carriage return, and returns the first line in either
// form. For example, the line export VESK_HOOK_VERSION="2.1" gives 2.1. Text with neither form
// gives none.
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

Result<InitState> detect_init_state(Scope scope, AgentKind kind, const AgentEnv& env) {
  InitState state;
  state.kind = kind;
  state.scope = scope;
  std::error_code ec;
  // The path of the running binary. Failing to read it fails the whole detection.
  state.binary_path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  state.version = VESK_PROGRAM_VERSION;
  state.agent_cli_name = agent_cli_name(kind);
  state.registration = hook_registration(kind, scope, env);
  // Without a registration there is no hook file to read: settings_path stays empty and every flag
  // stays false.
  if (!state.registration) {
    auto dir = config_dir_for_scope(scope, kind);
    if (!dir) return std::unexpected(std::move(dir.error()));
    state.config_dir = *dir;
    return state;
  }
  const HookRegistration& reg = *state.registration;
  state.config_dir = reg.config_dir;
  state.settings_path = reg.hook_file.full();
  auto text = read_confined(reg.hook_file, SETTINGS_MAX_BYTES);
  if (!text) return std::unexpected(std::move(text.error()));
  state.settings_exists = text->has_value();
  // A missing hook file leaves hook_installed false, so the script below is not read.
  if (*text) {
    HookFileFacts facts = read_hook_file_facts(reg, **text);
    state.hook_installed = facts.vesk_entry;
    state.marketplace_registered = facts.marketplace;
    state.other_bash_hooks = std::move(facts.other_commands);
  }
  // The script is read only when an entry runs it. A read error or a missing script leaves
  // hook_version empty, and the report then shows the hook as plainly installed.
  if (state.hook_installed) {
    auto script = read_confined(reg.script(), SETTINGS_MAX_BYTES);
    if (script && *script) state.hook_version = hook_script_version(**script);
  }
  state.other_scope_warning = other_scope_warning(scope, kind, env);
  return state;
}

}  // namespace vesk
