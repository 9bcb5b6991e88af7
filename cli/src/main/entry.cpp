#include "main/entry.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analytics/invocation.hpp"
#include "analytics/recording.hpp"
#include "cache/cache_usage.hpp"
#include "cmd/dispatch/arm_frame.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "main/read_command.hpp"
#include "main/startup.hpp"
#include "output/colour.hpp"
#include "runner/command_error.hpp"
#include "runner/group_witness.hpp"
#include "runner/interrupt_relay.hpp"
#include "util/debug.hpp"

namespace vesk {
namespace {

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

Result<int> run_command(const std::vector<std::string>& argv, const GlobalOptions& options) {
  if (std::optional<std::size_t> word = find_subcommand(argv)) {
    std::vector<std::string> rest(argv.begin() + static_cast<std::ptrdiff_t>(*word) + 1,
                                  argv.end());
    return dispatch_subcommand(argv[*word], std::move(rest), options);
  }
  return run_read_command(argv, options.analytics_enabled);
}

// The command line as its run is recorded: a tool command's as the tool it ran.
std::vector<std::string> recorded_invocation(const std::vector<std::string>& argv) {
  std::optional<std::size_t> word = find_subcommand(argv);
  if (!word) return argv;
  auto after = static_cast<std::ptrdiff_t>(*word) + 1;
  std::vector<std::string> recorded(argv.begin(), argv.begin() + after);
  std::vector<std::string> args = recorded_arguments(
      argv[*word], std::span<const std::string>(argv).subspan(static_cast<std::size_t>(after)));
  recorded.insert(recorded.end(), std::make_move_iterator(args.begin()),
                  std::make_move_iterator(args.end()));
  return recorded;
}

// Whether the reader of standard output has gone (`vesk FILE | head -1`): a write end whose
// read end is closed polls as an error.
bool standard_output_is_closed_pipe() {
  pollfd probe{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLERR) != 0;
}

// Ends the way a program that never ignored SIGPIPE ends when its reader goes: quietly, by
// the signal, so the shell reports the conventional status (141).
[[noreturn]] void end_by_broken_pipe() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);
}

}  // namespace

int run_main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);

  if (switch_value_is_on(environment("VESK_DEBUG")) || any_argument_is(arguments, "--debug")) {
    DEBUG_ENABLED.store(true);
  }
  bool analytics_off = any_argument_is(arguments, "--disable-analytics") ||
                       switch_value_is_on(environment("VESK_DISABLE_ANALYTICS"));
  GlobalOptions options{parse_cost_per_mtok(environment("VESK_INPUT_COST_PER_MTOK")),
                        !analytics_off};

  if (options.analytics_enabled) remember_invocation(recorded_invocation(arguments));
  Result<int> outcome = run_command(arguments, options);
  int status = 0;
  if (outcome) {
    status = *outcome;
  } else if (outcome.error().system_errno() == EPIPE && standard_output_is_closed_pipe()) {
    join_pending_threads();
    settle_cache_usage();
    wait_for_ended_witnesses();
    end_by_broken_pipe();
  } else {
    fmt::print(stderr, "{}", terminal_error_text(fmt::format("Error: {}\n", outcome.error().chain_text())));
    std::fflush(stderr);
    // A tool that could not be started ends vesk as it would have ended the shell's command.
    status = start_failure_status(outcome.error()).value_or(1);
  }
  join_pending_threads();
  settle_cache_usage();
  wait_for_ended_witnesses();
  end_as_the_interrupted_tool(status);
  return status;
}

}  // namespace vesk
