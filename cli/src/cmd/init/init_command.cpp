// `vesk init`: the command line, the state report, the questions, then install or uninstall.

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analytics/secret_mask.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/init/answer_line.hpp"
#include "cmd/init/hook_script_file.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/read_text.hpp"
#include "cmd/init/init_state.hpp"
#include "cmd/init/install_sequence.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view USAGE =
    "vesk init\n"
    "\n"
    "  Install vesk as an agent hook for automatic command rewriting\n"
    "\n"
    "Usage: vesk init [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --global            Install to user-level config directory (default)\n"
    "  --project           Install to project-level config directory\n"
    "  --agent <name>      Target agent (default: claude-code)\n"
    "                      Supported: claude-code, cursor, gemini, copilot, codex, opencode\n"
    "  --yes, -y           Non-interactive mode (skip prompts)\n"
    "  --dry-run           Print actions without writing\n"
    "  --uninstall         Remove hook and clean up\n"
    "  --no-guidance       Skip injecting guidance into agent instruction file\n"
    "  --force             Force uninstall even if hook script was modified\n"
    "  --help, -h          Print help information\n"
    "\n"
    "Examples:\n"
    "  vesk init                          Interactive Claude Code setup (recommended)\n"
    "  vesk init --yes                    Non-interactive with defaults\n"
    "  vesk init --agent cursor --yes     Install for Cursor\n"
    "  vesk init --agent gemini --yes     Install for Gemini CLI\n"
    "  vesk init --project --yes          Install project-level hook\n"
    "  vesk init --uninstall              Remove vesk hook\n"
    "  vesk init --dry-run                Preview actions without writing\n";

struct InitOptions {
  bool project = false;
  AgentKind kind = AgentKind::ClaudeCode;
  bool yes = false;
  bool dry_run = false;
  bool uninstall = false;
  bool no_guidance = false;
  bool force = false;
};

Result<InitOptions> parse_options(SubcommandArgs args) {
  InitOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--global") continue;
    if (arg == "--project") {
      options.project = true;
    } else if (arg == "--yes" || arg == "-y") {
      options.yes = true;
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--uninstall") {
      options.uninstall = true;
    } else if (arg == "--no-guidance") {
      options.no_guidance = true;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--agent") {
      if (i + 1 == args.size()) {
        return fail(fmt::format("missing value for --agent\nSupported: {}",
                                fmt::join(supported_agent_names(), ", ")));
      }
      auto kind = parse_agent(args[++i]);
      if (!kind) return std::unexpected(std::move(kind.error()));
      options.kind = *kind;
    } else {
      return fail(fmt::format("unknown flag: '{}'\nRun 'vesk init --help' for usage information",
                              arg));
    }
  }
  return options;
}

// An empty answer, the end of input and anything but 2 choose the first option.
Result<int> prompt_choice() {
  fmt::print("  Choice [1]: ");
  if (std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
  auto read = read_answer_line();
  if (!read) return std::unexpected(read.error());
  const std::string line = read->value_or("");
  std::size_t begin = line.find_first_not_of(" \t\r\n");
  std::string answer =
      begin == std::string::npos ? "" : line.substr(begin, line.find_last_not_of(" \t\r\n") - begin + 1);
  if (answer.starts_with('+')) answer.erase(0, 1);
  if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos) return 1;
  std::string digits = answer.substr(std::min(answer.find_first_not_of('0'), answer.size()));
  return digits == "2" ? 2 : 1;
}

bool guidance_current(const InitOptions& options, Scope scope, const AgentEnv& env) {
  if (options.no_guidance) return true;
  auto path = instructions_file_path(options.kind, scope, env);
  if (!path) return true;
  auto text = read_text_file(*path);
  return text && text->find(fmt::format("<!-- vesk-start v{}", VESK_PROGRAM_VERSION)) != std::string::npos;
}

void print_state_report(const InitState& state, AgentKind kind) {
  fmt::print("\n  vesk init -- {} integration setup\n\n  Checking current state...\n",
             agent_display_name(kind));
  fmt::print("  {} vesk binary: {} (v{})\n", INIT_OK, state.binary_path.string(), state.version);
  fmt::print("  {} Config: {} ({})\n", state.settings_exists ? INIT_OK : INIT_MISSING,
             state.settings_path.string(), state.settings_exists ? "exists" : "will be created");
  if (!state.hook_installed) {
    fmt::print("  {} Hook: not installed\n", INIT_MISSING);
  } else if (!state.hook_version) {
    fmt::print("  {} Hook: installed\n", INIT_OK);
  } else if (*state.hook_version == state.version) {
    fmt::print("  {} Hook: installed (v{})\n", INIT_OK, *state.hook_version);
  } else {
    fmt::print("  {} Hook: installed (v{} -> v{} available)\n", INIT_OK, *state.hook_version,
               state.version);
  }
  fmt::print("\n");
  if (!state.other_bash_hooks.empty()) {
    fmt::print("  WARNING: Other Bash PreToolUse hooks detected:\n");
    for (const std::string& command : state.other_bash_hooks) {
      fmt::print("    - {}\n", mask_secrets(command));
    }
    fmt::print("  Both hooks will fire on Bash commands. This is usually harmless\n"
               "  but may cause unexpected behavior if the other hook also modifies commands.\n\n");
  }
}

bool hook_supported(AgentKind kind) {
  return kind != AgentKind::Codex && kind != AgentKind::OpenCode;
}

void print_done(AgentKind kind, bool plugin) {
  std::string_view name = agent_display_name(kind);
  if (hook_supported(kind)) {
    fmt::print("\n  Done! vesk is now active in {}.\n\n", name);
  } else {
    // The agent runs no pre-tool-use hooks: what was written is there, but nothing rewrites.
    fmt::print("\n  Done! Installed the vesk hook script, settings entry and guidance for {}.\n"
               "  {} does not run pre-tool-use hooks, so commands are not rewritten "
               "automatically.\n\n",
               name, name);
  }
  if (plugin) fmt::print("  Next step -- install the Vesker plugin in {}:\n    /install vesker@vesk\n\n", name);
}

Result<int> run_install(const InitOptions& options) {
  AgentEnv env = AgentEnv::from_env();
  Scope scope = options.project ? Scope::Project : Scope::Global;
  auto first = detect_init_state(scope, options.kind);
  if (!first) return std::unexpected(std::move(first.error()));
  std::error_code ec;
  if (options.kind != AgentKind::ClaudeCode && scope == Scope::Global &&
      !fs::exists(first->config_dir, ec)) {
    return fail(fmt::format("{} does not appear to be installed (config dir not found: {})\nhint: {}",
                            agent_display_name(options.kind), first->config_dir.string(),
                            agent_install_hint(options.kind).value_or("")));
  }
  print_state_report(*first, options.kind);
  if (first->hook_installed && first->hook_version == first->version &&
      hook_script_current(*first) && first->marketplace_registered &&
      guidance_current(options, scope, env)) {
    fmt::print("  Already up to date. Nothing to do.\n\n");
    return 0;
  }
  if (first->other_scope_warning) fmt::print("  WARNING: {}\n\n", *first->other_scope_warning);

  bool chose_project_by_answer = false;
  if (!options.yes && !options.project) {
    fmt::print("  ? Where should vesk install the hook?\n"
               "    [1] Global (~/.claude/settings.json)  [recommended]\n"
               "    [2] Project (.claude/settings.json)\n");
    auto choice = prompt_choice();
    if (!choice) return std::unexpected(std::move(choice.error()));
    if (*choice == 2) {
      scope = Scope::Project;
      chose_project_by_answer = true;
      fmt::print("\n  Tip: use `vesk init --project` to skip this prompt next time.\n");
    }
    fmt::print("\n");
  }
  bool plugin = true;
  if (!options.yes && !first->marketplace_registered) {
    fmt::print("  ? Install the Vesker plugin? (codebase orientation agent)\n"
               "    Adds /vesk command and auto-orientation for new codebases\n"
               "    [1] Yes  [recommended]\n"
               "    [2] No\n");
    auto choice = prompt_choice();
    if (!choice) return std::unexpected(std::move(choice.error()));
    fmt::print("\n");
    plugin = *choice == 1;
  }
  auto state = detect_init_state(scope, options.kind);
  if (!state) return std::unexpected(std::move(state.error()));

  fmt::print("  Summary:\n");
  if (!(state->hook_installed && state->hook_version == state->version)) {
    fmt::print("    * Create hook script: {}\n", hook_script_path(state->config_dir).string());
    fmt::print("    * Patch settings: {} (add PreToolUse hook)\n", state->settings_path.string());
  }
  if (plugin && !state->marketplace_registered) {
    fmt::print("    * Register marketplace: vesk ({})\n", PLUGIN_REPOSITORY);
  }
  fmt::print("\n");
  if (!options.yes && !chose_project_by_answer) {
    auto answer = prompt_confirm();
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer == Confirm::No) {
      fmt::print("  Cancelled.\n");
      return 0;
    }
  }
  InstallChoices choices{.plugin = plugin, .no_guidance = options.no_guidance, .scope = scope};
  if (options.dry_run) {
    if (auto planned = print_dry_run_plan(*state, choices, env); !planned) {
      return std::unexpected(std::move(planned.error()));
    }
    return 0;
  }
  if (auto installed = install_integration(*state, choices, env); !installed) {
    return std::unexpected(std::move(installed.error()));
  }
  print_done(options.kind, plugin);
  return 0;
}

}  // namespace

Result<int> run_init(SubcommandArgs args) {
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      fmt::print("{}", USAGE);
      return 0;
    }
  }
  auto options = parse_options(args);
  if (!options) return std::unexpected(std::move(options.error()));
  if (!options->yes && ::isatty(STDIN_FILENO) == 0) {
    std::fflush(stdout);
    fmt::print(stderr, "error: vesk init requires an interactive terminal\n"
                       "hint: use --yes for non-interactive mode (e.g., CI)\n");
    return 1;
  }
  if (options->uninstall) {
    return run_uninstall(UninstallOptions{
        .scope = options->project ? Scope::Project : Scope::Global,
        .kind = options->kind,
        .yes = options->yes,
        .dry_run = options->dry_run,
        .force = options->force});
  }
  return run_install(*options);
}

}  // namespace vesk
