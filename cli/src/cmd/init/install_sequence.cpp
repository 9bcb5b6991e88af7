#include "cmd/init/install_sequence.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "cmd/hook/hook_integrity.hpp"
#include "cmd/init/answer_line.hpp"
#include "cmd/init/guidance.hpp"
#include "cmd/init/hook_script_file.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/settings_file.hpp"
#include "util/atomic_file.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

std::string trimmed_lower(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  std::string_view core = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  std::string lower;
  for (char c : core) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

Result<AgentKind> kind_of(const InitState& state) {
  auto kind = agent_kind_from_name(state.agent_cli_name);
  if (!kind) {
    return fail(fmt::format("unrecognised agent CLI name {}; this is a bug in state detection",
                            state.agent_cli_name));
  }
  return *kind;
}

Result<void> remove_settings_entry(const fs::path& settings_path) {
  auto resolved = resolve_settings_path(settings_path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto value = read_settings_json(*resolved);
  if (!value) return std::unexpected(std::move(value.error()));
  remove_hook_entries(*value);
  if (auto written = write_json_atomic(*value, *resolved); !written) return written;
  fmt::print("  {} Removed: hook entry from {}\n", INIT_OK, settings_path.string());
  return {};
}

}  // namespace

Result<void> install_integration(const InitState& state, const InstallChoices& choices,
                                 const AgentEnv& env) {
  if (auto done = install_hook_script(state); !done) return done;
  if (auto done = patch_settings_for_install(state.config_dir, state.settings_path,
                                             hook_script_path(state.config_dir), choices.plugin);
      !done) {
    return done;
  }
  if (!choices.no_guidance) return install_guidance(state, choices.scope, env);
  return {};
}

Result<void> print_dry_run_plan(const InitState& state, const InstallChoices& choices,
                                const AgentEnv& env) {
  fmt::print("  [dry-run] Would create: {}\n", hook_script_path(state.config_dir).string());
  if (state.settings_exists) {
    fmt::print("  [dry-run] Would back up: {} -> {}\n", state.settings_path.string(),
               "settings.json.bak");
  }
  fmt::print("  [dry-run] Would patch: {} (add PreToolUse hook)\n", state.settings_path.string());
  if (choices.plugin) fmt::print("  [dry-run] Would register: vesk marketplace in {}\n", "settings.json");
  if (!choices.no_guidance) {
    auto kind = kind_of(state);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (auto path = instructions_file_path(*kind, choices.scope, env)) {
      fmt::print("  [dry-run] Would inject guidance into {}\n", path->string());
    }
  }
  return {};
}

Result<Confirm> prompt_confirm() {
  fmt::print("  ? Proceed? [Y/n] ");
  if (std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
  auto line = read_answer_line();
  if (!line) return std::unexpected(line.error());
  if (!*line) {
    // Ctrl-D is not consent.
    fmt::print("\n");
    return Confirm::No;
  }
  std::string answer = trimmed_lower(**line);
  if (answer.empty() || answer == "y" || answer == "yes") {
    fmt::print("\n");
    return Confirm::Yes;
  }
  return Confirm::No;
}

Result<int> run_uninstall(const UninstallOptions& options) {
  auto dir = config_dir_for_scope(options.scope, options.kind);
  if (!dir) return std::unexpected(std::move(dir.error()));
  fs::path settings_path = *dir / "settings.json";
  fs::path script = hook_script_path(*dir);
  auto value = read_json_file(settings_path);
  bool entry_found = value && holds_vesk_hook_entry(*value);
  std::error_code ec;
  bool script_present = fs::exists(script, ec);
  if (!entry_found && !script_present) {
    fmt::print("  vesk hook not found. Nothing to uninstall.\n");
    return 0;
  }
  std::string_view agent_name = agent_cli_name(options.kind);
  if (script_present) {
    auto intact = verify_hook_integrity(*dir, agent_name, script);
    if (intact && !*intact) {
      if (!options.force) {
        std::fflush(stdout);
        fmt::print(stderr,
                   "warning: hook script has been modified since installation\n"
                   "hint: use --force to uninstall anyway\n");
        return 1;
      }
      std::fflush(stdout);
      fmt::print(stderr, "warning: hook script has been modified (proceeding with --force)\n");
    }
  }
  if (!options.yes) {
    fmt::print("\n  vesk init --uninstall\n\n");
    if (entry_found) {
      fmt::print("    * Remove hook entry from {}\n", settings_path.string());
      fmt::print("    * Remove vesk from extraKnownMarketplaces\n");
    }
    if (script_present) fmt::print("    * Delete {}\n", script.string());
    fmt::print("\n");
    auto answer = prompt_confirm();
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer == Confirm::No) {
      fmt::print("  Cancelled.\n");
      return 0;
    }
  }
  if (options.dry_run) {
    if (entry_found) {
      fmt::print("  [dry-run] Would remove hook entry from {}\n", settings_path.string());
      fmt::print("  [dry-run] Would remove vesk from extraKnownMarketplaces\n");
    }
    if (script_present) fmt::print("  [dry-run] Would delete {}\n", script.string());
    return 0;
  }
  if (entry_found) {
    if (auto removed = remove_settings_entry(settings_path); !removed) {
      return std::unexpected(std::move(removed.error()));
    }
  }
  if (script_present) {
    fs::remove(script, ec);
    if (ec) return std::unexpected(Error::from_error_code(ec));
    fmt::print("  {} Deleted: {}\n", INIT_OK, script.string());
    (void)remove_integrity_manifest(*dir, agent_name);
  }
  AgentEnv env = AgentEnv::from_env();
  if (auto removed = remove_guidance_block(options.kind, options.scope, env); !removed) {
    return std::unexpected(std::move(removed.error()));
  }
  if (options.kind == AgentKind::Cursor) {
    if (auto cleaned = clean_legacy_cursorrules(); !cleaned) {
      return std::unexpected(std::move(cleaned.error()));
    }
  }
  fmt::print("\n  vesk hook has been uninstalled.\n\n");
  return 0;
}

}  // namespace vesk
