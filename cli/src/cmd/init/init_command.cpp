// `vesk init`: the command line, the state report, the questions, then install or uninstall.

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "secrets/secret_mask.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/hook/vesk_on_path.hpp"
#include "cmd/init/answer_line.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/guidance.hpp"
#include "cmd/init/hook_reach.hpp"
#include "cmd/init/init_lock.hpp"
#include "cmd/init/init_state.hpp"
#include "cmd/init/install_sequence.hpp"
#include "util/atomic_file.hpp"
#include "util/display_name.hpp"
#include "util/usage_error.hpp"
#include "cmd/dispatch/dispatcher.hpp"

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

// The flags as parsed. With project false the scope is global, and kind stays ClaudeCode unless
// --agent names another.
struct InitOptions {
  bool project = false;
  AgentKind kind = AgentKind::ClaudeCode;
  bool yes = false;
  bool dry_run = false;
  bool uninstall = false;
  bool no_guidance = false;
  bool force = false;
};

// Walks the arguments once, with no checks between flags beyond the --global/--project pair.
// Repeating a switch is harmless, and a second --agent replaces the first. --agent consumes the
// next argument whatever it is. Anything not listed here must pass is_global_switch, or the parse
// fails.
Result<InitOptions> parse_options(SubcommandArgs args) {
  InitOptions options;
  // Global is already the default, so --global is tracked only to reject it together with
  // --project.
  bool global = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--global") {
      global = true;
    } else if (arg == "--project") {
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
      // --agent given as the last argument has no value to read.
      if (i + 1 == args.size()) {
        return fail(fmt::format("missing value for --agent (supported: {})",
                                fmt::join(supported_agent_names(), ", ")));
      }
      auto kind = parse_agent(args[++i]);
      if (!kind) return std::unexpected(std::move(kind.error()));
      options.kind = *kind;
    } else if (!is_global_switch(arg)) {
      return fail(fmt::format("unknown flag: '{}' (see 'vesk init --help')",
                              sanitize_for_display(arg)));
    }
  }
  // Two places to install into: neither is chosen for the user.
  if (global && options.project) return fail("--global and --project cannot be combined");
  return options;
}

// An empty answer and the end of input choose the first option; anything but an option's
// number is asked again.
Result<int> prompt_choice() {
  while (true) {
    fmt::print("  Choice [1]: ");
    // Flushed so the prompt shows before the read blocks. A failed flush ends the prompt with that
    // error.
    if (std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
    auto read = read_answer_line();
    if (!read) return std::unexpected(read.error());
    if (!*read) return 1;
    const std::string& line = **read;
    // Leading and trailing blanks go before comparing, so "  2\r\n" reads as "2". A line of blanks
    // only becomes empty and picks option 1.
    std::size_t begin = line.find_first_not_of(" \t\r\n");
    std::string answer =
        begin == std::string::npos ? "" : line.substr(begin, line.find_last_not_of(" \t\r\n") - begin + 1);
    if (answer.empty() || answer == "1") return 1;
    if (answer == "2") return 2;
    fmt::print("  Please answer 1 or 2.\n");
  }
}

// The config line appears only with a registration. The hook line takes one of five wordings,
// chosen by registration, entry presence and the version read from the script. A script with no
// readable version is still shown as installed.
void print_state_report(const InitState& state) {
  fmt::print("\n  vesk init -- {} integration setup\n\n  Checking current state...\n",
             agent_display_name(state.kind));
  fmt::print("  {} vesk binary: {} (v{})\n", init_ok(), display_name(state.binary_path.string()),
             state.version);
  if (state.registration) {
    fmt::print("  {} Config: {} ({})\n", state.settings_exists ? init_ok() : init_missing(),
               display_name(state.settings_path.string()),
               state.settings_exists ? "exists" : "will be created");
  }
  if (!state.registration) {
    fmt::print("  {} Hook: not supported (vesk registers no hook for {})\n", init_missing(),
               agent_display_name(state.kind));
  } else if (!state.hook_installed) {
    fmt::print("  {} Hook: not installed\n", init_missing());
  } else if (!state.hook_version) {
    fmt::print("  {} Hook: installed\n", init_ok());
  } else if (*state.hook_version == state.version) {
    fmt::print("  {} Hook: installed (v{})\n", init_ok(), display_name(*state.hook_version));
  } else {
    fmt::print("  {} Hook: installed (v{} -> v{} available)\n", init_ok(),
               display_name(*state.hook_version), state.version);
  }
  fmt::print("\n");
  // Other commands come from the hook file's event array. Secrets are masked before display.
  if (!state.other_bash_hooks.empty()) {
    fmt::print("  WARNING: Other shell hooks detected:\n");
    for (const std::string& command : state.other_bash_hooks) {
      // A repository's settings are anyone's text: escapes there must not move the cursor.
      fmt::print("    - {}\n", display_name(mask_secrets(command)));
    }
    fmt::print("  Both hooks will fire on shell commands. This is usually harmless\n"
               "  but may cause unexpected behavior if the other hook also modifies commands.\n\n");
  }
}

// Rebuilds the flags that reach this state. A global install for the default agent gives "vesk
// init --uninstall". A project install for another agent gives "vesk init --agent <name> --project
// --uninstall".
std::string undo_command(const InitState& state) {
  std::string command = "vesk init";
  if (state.kind != AgentKind::ClaudeCode) command += fmt::format(" --agent {}", agent_cli_name(state.kind));
  if (state.scope == Scope::Project) command += " --project";
  return command + " --uninstall";
}

std::string capitalised(std::string text) {
  // Only an ASCII lowercase first letter is raised. Other first bytes are left as they are.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

// With a registration, it picks one of three messages: the hook will not run at all, it runs but
// this version is not what PATH finds, or it runs and rewrites. Without a registration, only
// guidance was installed.
void print_done(const InitState& state, bool plugin) {
  std::string_view name = agent_display_name(state.kind);
  if (state.registration) {
    std::error_code ec;
    // On error, ec is set and the empty path from current_path is passed on as is.
    HookReach reach = installed_hook_reach(state.kind, fs::current_path(ec));
    // "Active" only where the hook rewrites lines whatever the user's own rules say.
    bool active = reach.reach == RewriteReach::ReadOnlyAndAllowed || reach.reach == RewriteReach::KnownSafe;
    if (!reach.hook_runs) {
      fmt::print("\n  Done! The vesk hook is installed for {}, but it will not run.\n", name);
      fmt::print("  {}.\n\n", capitalised(reach.why));
    } else if (find_vesk_on_path() != VeskOnPath::ThisVersion) {
      // The hook runs the vesk the PATH finds, and rewrites nothing for another or none.
      fmt::print("\n  Done! The vesk hook is installed for {}, but it leaves every command as written\n"
                 "  until the agent's PATH finds this version of `vesk` (see the warning above).\n",
                 name);
      // Nothing means even the right vesk on PATH rewrites no line, hence "Even then" rather than
      // "Then".
      fmt::print("  {} {}: {}.\n\n", reach.reach == RewriteReach::Nothing ? "Even then it rewrites" : "Then it rewrites",
                 reach_words(reach.reach), reach.why);
    } else {
      if (active) {
        fmt::print("\n  Done! vesk is now active in {}.\n", name);
      } else {
        fmt::print("\n  Done! The vesk hook is installed for {}.\n", name);
      }
      fmt::print("  It rewrites {}: {}.\n\n", reach_words(reach.reach), reach.why);
    }
  } else {
    fmt::print("\n  Done! Installed the vesk guidance for {}.\n"
               "  vesk registers no hook for {}, so no command is rewritten: the guidance\n"
               "  tells the agent which `vesk` commands to call itself.\n\n",
               name, name);
  }
  // Shown for every hook install, with a note for project scope where the files are shared.
  if (state.registration) {
    fmt::print("  The hook runs the `vesk` on the agent's PATH{}; without it, or with\n"
               "  another version, commands run as written.\n\n",
               state.scope == Scope::Project ? " (teammates need it too)" : "");
  }
  // plugin has already been narrowed by wants_plugin, so only ClaudeCode reaches this line.
  if (plugin) fmt::print("  Next step -- install the Vesker plugin in {}:\n    /install vesker@vesk\n\n", name);
  fmt::print("  To undo: {}\n\n", undo_command(state));
}

// The guidance and the hook run `vesk` by name, and a hook only rewrites for this version.
void warn_unless_on_path(const InitState& state) {
  // Uses the same PATH lookup as print_done, so the warning and the final message agree.
  VeskOnPath found = find_vesk_on_path();
  if (found == VeskOnPath::ThisVersion) return;
  // Flushing stdout first keeps the report and this stderr warning in order on a shared terminal.
  std::fflush(stdout);
  fmt::print(stderr,
             "  warning: {} on your PATH: the agent is told to run `vesk`{}.\n"
             "  Add {} to PATH.\n",
             found == VeskOnPath::Missing ? "`vesk` is not" : "another version of `vesk` is first",
             state.registration ? ", and the hook leaves commands as written until this version is found" : "",
             display_name(state.binary_path.parent_path().string()));
}

// The folder whose absence means the agent is not installed: the one its hook goes into
// (Copilot CLI's ~/.copilot or COPILOT_HOME, Gemini CLI's below GEMINI_CLI_HOME); Codex and
// OpenCode keep their configuration beside their global instructions (CODEX_HOME or ~/.codex,
// OPENCODE_CONFIG_DIR or ~/.config/opencode); Cursor's application folder counts as well as
// ~/.cursor.
fs::path agent_home_folder(const InitState& state, const AgentEnv& env) {
  // With no registration, the global instruction file's folder stands in. When there is none
  // either, the empty path makes agent_missing report the agent as absent.
  if (!state.registration) {
    auto instructions = instructions_file_path(state.kind, Scope::Global, env);
    return instructions ? instructions->parent_path() : fs::path();
  }
  std::error_code ec;
  // Every kind but Cursor uses config_dir. Cursor does too when that folder exists, or when the
  // home is unknown. Otherwise its second candidate, from agent_config_dir and the home, is
  // checked.
  if (state.kind != AgentKind::Cursor || fs::is_directory(state.config_dir, ec) || !env.home) {
    return state.config_dir;
  }
  return agent_config_dir(state.kind, *env.home);
}

bool agent_missing(const InitState& state, const AgentEnv& env) {
  // ClaudeCode and any project install are never refused for a missing agent folder.
  if (state.kind == AgentKind::ClaudeCode || state.scope == Scope::Project) return false;
  fs::path folder = agent_home_folder(state, env);
  std::error_code ec;
  // An empty path or a path that is not a directory both count as missing. A stat error counts as
  // missing too.
  return folder.empty() || !fs::is_directory(folder, ec);
}

// The plugin is offered only for ClaudeCode. For every other kind the answer is dropped.
bool wants_plugin(const InitState& state, bool chosen) {
  return state.kind == AgentKind::ClaudeCode && chosen;
}

// The folder made to hold the lock goes again when the run leaves it empty (refused,
// cancelled or failed); one the install wrote into stays.
struct EmptyFolderGoes {
  // Set only when this run had to create the lock folder, so a folder that already existed is
  // never touched.
  fs::path path;
  EmptyFolderGoes() = default;
  EmptyFolderGoes(const EmptyFolderGoes&) = delete;
  EmptyFolderGoes& operator=(const EmptyFolderGoes&) = delete;
  // Runs on every return from run_install, success included. The removal only goes ahead when the
  // folder is empty, so one the install wrote into stays.
  ~EmptyFolderGoes() {
    if (!path.empty()) remove_confined_dir_if_empty(confine(path, {}));
  }
};

// Detects the state, refuses a missing agent, reports, and stops early when nothing would change.
// It then asks scope and plugin, takes the lock, detects again under it, plans, shows the summary,
// confirms and applies. Every error returns before anything is written.
Result<int> run_install(const InitOptions& options, bool interactive) {
  AgentEnv env = AgentEnv::from_env();
  Scope scope = options.project ? Scope::Project : Scope::Global;
  // This first read happens without the lock. It feeds only the report, the up-to-date check and
  // the questions, and its scope may still change by answer.
  auto first = detect_init_state(scope, options.kind, env);
  if (!first) return std::unexpected(std::move(first.error()));
  // Both names are shown for Cursor only when its home-based candidate differs from config_dir.
  if (agent_missing(*first, env)) {
    std::string folders = display_name(agent_home_folder(*first, env).string());
    // Either of Cursor's folders would do: both are named.
    if (first->kind == AgentKind::Cursor && first->registration && env.home &&
        agent_home_folder(*first, env) != first->config_dir) {
      folders = fmt::format("{} or {}", display_name(first->config_dir.string()), folders);
    }
    return fail(fmt::format("{} does not appear to be installed (config dir not found: {})\nhint: {}\n"
                            "hint: once it has run and made its folder, run this again; or install into "
                            "the current project with --project",
                            agent_display_name(options.kind), folders,
                            agent_install_hint(options.kind).value_or("")));
  }
  // Skipped on a dry run because the clean-up deletes leftover temporaries.
  if (!options.dry_run) clean_after_interrupted_runs(options.kind, scope, env);
  print_state_report(*first);
  warn_unless_on_path(*first);
  bool needs_plugin = first->kind == AgentKind::ClaudeCode && !first->marketplace_registered;
  InstallChoices check{.plugin = false, .no_guidance = options.no_guidance, .scope = scope};
  // A missing marketplace means the plugin question could still add something. The check plans
  // with plugin false, so it runs only when no plugin is needed.
  if (!needs_plugin) {
    // A planning error here does not stop the run. The full plan below meets the same state and
    // reports it.
    if (auto plan = plan_install(*first, check, env); plan && plan->changes.empty()) {
      fmt::print("  Already up to date. Nothing to do.\n\n");
      return 0;
    }
  }
  if (first->other_scope_warning) fmt::print("  WARNING: {}\n\n", *first->other_scope_warning);

  bool chose_project_by_answer = false;
  // Asked only when interactive and --project was not given. --global does not suppress the
  // question.
  if (interactive && !options.project) {
    // Shows where each scope's hook file would be: relative for a project, in full for global. It
    // shows nothing for an agent without a registration.
    auto where = [&](Scope choice) {
      auto reg = hook_registration(options.kind, choice, env);
      if (!reg) return std::string();
      return fmt::format(" ({})", display_name(choice == Scope::Project ? reg->hook_file.relative.string()
                                                                         : reg->hook_file.full().string()));
    };
    fmt::print("  ? Where should vesk install the hook?\n"
               "    [1] Global{}  [recommended]\n"
               "    [2] Project{}\n",
               where(Scope::Global), where(Scope::Project));
    auto choice = prompt_choice();
    if (!choice) return std::unexpected(std::move(choice.error()));
    if (*choice == 2) {
      scope = Scope::Project;
      // An answer of 2 counts as consent later: the Proceed question is not asked.
      chose_project_by_answer = true;
      fmt::print("\n  Tip: use `vesk init --project` to skip this prompt next time.\n");
    }
    fmt::print("\n");
  }
  bool plugin = true;
  if (interactive && needs_plugin) {
    fmt::print("  ? Install the Vesker plugin? (codebase orientation agent)\n"
               "    Adds /vesk command and auto-orientation for new codebases\n"
               "    [1] Yes  [recommended]\n"
               "    [2] No\n");
    auto choice = prompt_choice();
    if (!choice) return std::unexpected(std::move(choice.error()));
    fmt::print("\n");
    plugin = *choice == 1;
  }
  // Narrowed so a non-ClaudeCode agent never gets the plugin, whatever was answered.
  plugin = wants_plugin(*first, plugin);

  // From here to the last write no other init or uninstall of this agent and scope runs.
  EmptyFolderGoes made;
  std::optional<UniqueFd> lock;
  if (!options.dry_run) {
    // lock_folder_for gives the same folder for install and uninstall of one agent and scope, so
    // their runs exclude each other.
    fs::path folder = lock_folder_for(options.kind, scope, env);
    std::error_code ec;
    // Recorded before creating, so only a folder this run brings into being is removed or listed
    // as made.
    if (!fs::exists(folder, ec)) made.path = folder;
    // A failure here is not checked. If the folder is still absent, lock_folder's open reports it.
    fs::create_directories(folder, ec);
    auto held = lock_folder(folder);
    if (!held) return std::unexpected(std::move(held.error()));
    lock = std::move(*held);
  }
  // Detected again under the lock, in the scope possibly changed by the answer, since another run
  // may have written between the first read and the lock.
  auto state = detect_init_state(scope, options.kind, env);
  if (!state) return std::unexpected(std::move(state.error()));
  InstallChoices choices{.plugin = plugin, .no_guidance = options.no_guidance, .scope = scope, .made_folders = {}};
  // The folder made for the lock goes into the manifest's record, so uninstall can take it back
  // once empty.
  if (!made.path.empty()) choices.made_folders.push_back(made.path);
  auto plan = plan_install(*state, choices, env);
  if (!plan) return std::unexpected(std::move(plan.error()));

  fmt::print("  Summary:\n");
  for (const FileChange& change : plan->changes.list()) {
    // Changes with no action text are written without being listed.
    if (change.action.empty()) continue;
    std::string item = display_name(change.action);
    item[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    fmt::print("    * {}\n", item);
  }
  fmt::print("\n");
  // A project chosen by answer has already been confirmed. --yes and a pipe skip the question too.
  if (interactive && !chose_project_by_answer) {
    auto answer = prompt_confirm();
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer == Confirm::No) {
      fmt::print("  Cancelled.\n");
      return 0;
    }
  }
  // A dry run still asks the questions but takes no lock and writes nothing.
  if (options.dry_run) {
    print_dry_run_plan(*plan);
    return 0;
  }
  // Any failure leaves the made folder to EmptyFolderGoes, which removes it only if still empty.
  if (auto applied = apply_plan(*plan); !applied) return std::unexpected(std::move(applied.error()));
  print_done(*state, plugin);
  return 0;
}

}  // namespace

Result<int> run_init(SubcommandArgs args) {
  // Help is looked for before parsing, so -h works even beside an unknown flag.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      fmt::print("{}", USAGE);
      return 0;
    }
  }
  auto options = parse_options(args);
  if (!options) return report_usage_error(options.error(), "init");
  // Interactivity is judged by stdin, the stream the answers are read from.
  bool terminal = ::isatty(STDIN_FILENO) == 1;
  // A dry run changes nothing, so it may run in a pipe; it then asks nothing either.
  if (!options->yes && !terminal && !options->dry_run) {
    std::fflush(stdout);
    fmt::print(stderr, "error: vesk init requires an interactive terminal\n"
                       "hint: use --yes for non-interactive mode (e.g., CI)\n");
    return 1;
  }
  if (options->uninstall) {
    // Reached without a terminal only with --yes or --dry-run. Both count as yes here, so
    // uninstall never prompts a pipe.
    return run_uninstall(UninstallOptions{
        .scope = options->project ? Scope::Project : Scope::Global,
        .kind = options->kind,
        .yes = options->yes || !terminal,
        .dry_run = options->dry_run,
        .force = options->force});
  }
  // Questions are asked only on a terminal without --yes. A dry run in a pipe asks nothing.
  return run_install(*options, !options->yes && terminal);
}

}  // namespace vesk
