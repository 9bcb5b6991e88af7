#include "cmd/hook/hook_mode.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/hook_decision.hpp"
#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_line.hpp"
#include "cmd/hook/hook_log.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/hook/vesk_on_path.hpp"
#include "cmd/init/hook_registration.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t HOOK_INPUT_LIMIT = 65536;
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

// Ends the process after the time limit, whatever the main thread is doing, printing
// nothing and with status 0: the script and the agent then run the command as written. An
// alarm, not a watching thread, which would cost every call a thread's start. _exit, not
// exit: static destructors must not run under the live main thread.
extern "C" void end_hook_at_time_limit(int) {
  log_kept_hook_message();
  ::_exit(0);
}

void start_watchdog() {
  keep_hook_message(fmt::format("hook processing timed out after {}s, exiting", HOOK_TIME_LIMIT_SECONDS));
  struct sigaction action {};
  action.sa_handler = end_hook_at_time_limit;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  ::alarm(HOOK_TIME_LIMIT_SECONDS);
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
    std::optional<HookRegistration> reg = hook_location(agent, scope, AgentEnv::from_env());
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
  std::optional<HookDecision> decision = hook_decision(agent, *call, rewrite);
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
