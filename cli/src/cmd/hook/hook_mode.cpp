#include "cmd/hook/hook_mode.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/gemini_permission.hpp"
#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_line.hpp"
#include "cmd/hook/hook_log.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "cmd/hook/vesk_on_path.hpp"
#include "cmd/init/hook_registration.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t HOOK_INPUT_LIMIT = 65536;
constexpr std::chrono::seconds HOOK_TIME_LIMIT{5};
constexpr std::string_view PROGRAM_VERSION = VESK_VERSION;

AgentKind chosen_agent(SubcommandArgs args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--agent") continue;
    if (std::optional<AgentKind> kind = agent_kind_from_name(args[i + 1])) return *kind;
    // Printable and short: a line end in the value would forge a log line.
    log_hook_message(fmt::format("unknown --agent value '{}', falling back to claude-code",
                                 sanitize_for_display(args[i + 1])));
    return AgentKind::ClaudeCode;
  }
  return AgentKind::ClaudeCode;
}

// Ends the process after the time limit, whatever the main thread is doing. _exit, not
// exit: static destructors must not run under the live main thread.
void start_watchdog() {
  try {
    std::thread([] {
      std::this_thread::sleep_for(HOOK_TIME_LIMIT);
      log_hook_message("hook processing timed out after 5s, exiting");
      ::_exit(0);
    }).detach();
  } catch (const std::system_error&) {
    log_hook_message("failed to spawn thread");
  }
}

void warn_once_a_day(std::string_view marker_name, std::string_view message) {
  std::optional<fs::path> dir = hook_log_dir();
  if (dir && once_per_day(*dir / marker_name)) log_hook_message(message);
}

// A script of this agent's installs (user-wide, the project's) may have been changed since
// it was installed: logged once a day for each, and the command is still served. True when
// one was changed.
bool check_installed_scripts(AgentKind agent) {
  bool tampered = false;
  for (Scope scope : {Scope::Global, Scope::Project}) {
    std::optional<HookRegistration> reg = hook_registration(agent, scope, AgentEnv::from_env());
    if (!reg) continue;
    fs::path script = reg->script().full();
    std::error_code ec;
    if (!fs::exists(script, ec)) continue;
    Result<bool> intact = verify_hook_integrity(reg->config_dir, agent_cli_name(agent), script);
    if (!intact || *intact) continue;
    tampered = true;
    std::string_view marker_scope = scope == Scope::Global ? "" : "-project";
    warn_once_a_day(fmt::format(".hook-integrity-warned-{}{}", agent_cli_name(agent), marker_scope),
                    fmt::format("hook script tampered: {} (run `vesk init --yes` to reinstall)", script.string()));
  }
  return tampered;
}

// A script another version installed is not served: its agent may expect other replies. The
// script then prints nothing and the agent runs the command as written, until `vesk init`
// installs this version's script. A changed script has had its one line: the version is not
// logged beside it.
bool script_of_this_version(AgentKind agent, bool tampered) {
  const char* version = std::getenv("VESK_HOOK_VERSION");
  if (version == nullptr || version == PROGRAM_VERSION) return true;
  if (tampered) return false;
  std::string shown = is_valid_utf8(version) ? sanitize_for_display(version) : std::string("?");
  warn_once_a_day(fmt::format(".hook-version-warned-{}", agent_cli_name(agent)),
                  fmt::format("version mismatch: hook script v{}, binary v{}: commands are left unchanged "
                              "(run `vesk init --yes` to update)",
                              shown, PROGRAM_VERSION));
  return false;
}

// Standard input to its end; none on a read error. Input beyond the limit is refused
// whole rather than cut: a cut payload could still parse.
std::optional<std::string> read_hook_input() {
  std::string text;
  char chunk[8192];
  while (text.size() <= HOOK_INPUT_LIMIT) {
    ssize_t n = ::read(STDIN_FILENO, chunk, std::min(sizeof chunk, HOOK_INPUT_LIMIT + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

std::vector<fs::path> project_dirs(AgentKind agent, const HookCall& call) {
  const char* variable = agent == AgentKind::ClaudeCode ? "CLAUDE_PROJECT_DIR"
                         : agent == AgentKind::Gemini   ? "GEMINI_PROJECT_DIR"
                                                        : nullptr;
  std::optional<fs::path> project;
  if (variable != nullptr) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0' && is_valid_utf8(value)) project = value;
  }
  std::optional<fs::path> cwd = call.cwd;
  if (!cwd) {
    std::error_code ec;
    if (fs::path here = fs::current_path(ec); !ec) cwd = std::move(here);
  }
  return rule_folders(project, call.workspace_roots, cwd);
}

// Claude Code's acceptEdits mode runs these file commands without asking; a rewritten line
// would be asked about.
constexpr std::array<std::string_view, 7> ACCEPT_EDITS_COMMANDS = {"mkdir", "touch", "rm", "rmdir",
                                                                   "mv", "cp", "sed"};

bool runs_unasked_in_accept_edits(std::string_view line) {
  for (const std::string& command : line_commands(line)) {
    std::string_view word = std::string_view(command).substr(0, command.find_first_of(" \t"));
    if (std::find(ACCEPT_EDITS_COMMANDS.begin(), ACCEPT_EDITS_COMMANDS.end(), word) != ACCEPT_EDITS_COMMANDS.end()) {
      return true;
    }
  }
  return false;
}

// The decision that gives the rewritten line the outcome the user's own rules and mode give
// the original; none when no reply can (the line is then left as written): a deny or ask
// rule matches the original, or the rules judge the rewritten line otherwise than the
// original (a rule about vesk itself). An approval covers only lines vesk wrote whole.
std::optional<HookDecision> decision_for(AgentKind agent, const HookCall& call, const LineRewrite& rewrite) {
  // Plan mode runs only the commands Claude Code knows to be read-only, and a vesk line is
  // not one of them.
  if (agent == AgentKind::ClaudeCode && call.permission_mode == "plan") return std::nullopt;
  std::string_view rewritten = rewrite.text;
  ShellPermissionRules rules = load_shell_rules(agent, project_dirs(agent, call));
  if (!rules.unreadable.empty()) return std::nullopt;  // rules vesk cannot see may name the line
  PermissionOutcome original = judge_line(rules, call.command);
  if (original == PermissionOutcome::Deny || original == PermissionOutcome::Ask) return std::nullopt;
  PermissionOutcome changed = judge_line(rules, rewritten);
  if (changed == PermissionOutcome::Deny || changed == PermissionOutcome::Ask) return std::nullopt;
  bool claude = agent == AgentKind::ClaudeCode;
  bool runs_unasked = original == PermissionOutcome::Allow || (claude && call.permission_mode == "bypassPermissions");
  if (runs_unasked) {
    if (changed == PermissionOutcome::Allow) return HookDecision::None;
    if (rewrite.every_segment_rewritten) return HookDecision::Allow;
    // Without an approval the rest of the line would be asked about, except where nothing is.
    if (claude && call.permission_mode == "bypassPermissions") return HookDecision::None;
    return std::nullopt;
  }
  if (changed != PermissionOutcome::Prompt) return std::nullopt;
  if (claude && call.permission_mode == "acceptEdits" && runs_unasked_in_accept_edits(call.command)) {
    return std::nullopt;
  }
  return HookDecision::None;
}

// A closed standard output must not end the process with a signal.
void write_reply(const nlohmann::json& reply) {
  ::signal(SIGPIPE, SIG_IGN);
  std::string line = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// The rewritten line runs the `vesk` the agent's PATH finds; when that is not this version,
// the line is left alone and the log says so once a day.
bool agent_runs_this_vesk() {
  VeskOnPath found = find_vesk_on_path();
  if (found == VeskOnPath::ThisVersion) return true;
  warn_once_a_day(".hook-path-warned",
                  fmt::format("{} on the agent's PATH: commands are left unchanged (put vesk {} "
                              "on PATH, or run `vesk init --yes` from it)",
                              found == VeskOnPath::Missing ? "no vesk" : "another vesk version",
                              PROGRAM_VERSION));
  return false;
}

void serve(AgentKind agent) {
  std::optional<std::string> input = read_hook_input();
  if (!input || !is_valid_utf8(*input)) return;
  std::optional<nlohmann::json> payload =
      input->size() <= HOOK_INPUT_LIMIT ? parse_bounded_json(*input) : std::nullopt;
  std::optional<HookCall> call = payload ? read_hook_call(agent, *payload) : std::nullopt;
  if (!call) return write_hook_audit("", false, "");
  const std::string& command = call->command;
  if (!call->rewritable) return write_hook_audit(command, false, "");
  LineRewrite rewrite = rewrite_for_hook(command);
  if (rewrite.kind != RewriteKind::Rewritten || !agent_runs_this_vesk()) {
    return write_hook_audit(command, false, "");
  }
  std::optional<HookDecision> decision;
  if (agent == AgentKind::Gemini) {
    // Gemini judges the rewritten call by its own policy engine; its replies cannot approve.
    if (gemini_rewrite_keeps_decision(*call, rewrite.text, project_dirs(agent, *call))) decision = HookDecision::None;
  } else {
    decision = decision_for(agent, *call, rewrite);
  }
  if (!decision) return write_hook_audit(command, false, "");
  std::optional<nlohmann::json> reply = format_hook_response(agent, *call, rewrite.text, *decision);
  if (!reply) return write_hook_audit(command, false, "");
  write_hook_audit(command, true, rewrite.text);
  write_reply(*reply);
}

}  // namespace

Result<int> run_hook_mode(SubcommandArgs args) {
  AgentKind agent = chosen_agent(args);
  start_watchdog();
  if (hook_support(agent) == HookSupport::Unavailable) return 0;
  bool tampered = check_installed_scripts(agent);
  if (!script_of_this_version(agent, tampered)) return 0;
  serve(agent);
  return 0;
}

}  // namespace vesk
