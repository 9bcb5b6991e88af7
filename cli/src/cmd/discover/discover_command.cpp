// vesk discover: what the rewrite hook and compact reads would have saved in the agents'
// recent sessions. Reads the stores only; records nothing.
#include <algorithm>
#include <cstdio>

#include "cmd/agents/agent_status.hpp"
#include "cmd/discover/discover_options.hpp"
#include "cmd/discover/discover_report.hpp"
#include "cmd/discover/discover_tally.hpp"
#include "cmd/discover/measured_reductions.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/sessions/provider_registry.hpp"
#include "output/stream_write.hpp"
#include "util/clock.hpp"
#include "util/debug.hpp"
#include "util/usage_error.hpp"

namespace vesk {
namespace {

constexpr std::string_view NO_CALLS = "No tool invocations found in the specified time window.\n";

// The hint to run `vesk init` is for users without a vesk hook for any agent.
HookHint hook_hint() {
  bool installed = std::ranges::any_of(collect_agent_statuses(), [](const AgentStatus& status) {
    return status.hook.state == HookStatus::State::Installed;
  });
  return installed ? HookHint::Hide : HookHint::Show;
}

Result<int> print_and_succeed(std::string_view text) {
  if (auto written = write_all(stdout, text); !written) return std::unexpected(std::move(written.error()));
  return 0;
}

// With --json the output is always a JSON document: with nothing found, the empty report.
Result<int> report_nothing(const DiscoverOptions& options, std::string_view text) {
  if (!options.json) return print_and_succeed(text);
  DebugView debug = options.debug ? DebugView::On : DebugView::Off;
  if (auto written = discover_json(DiscoverTallies{}, debug); !written) return std::unexpected(std::move(written.error()));
  return 0;
}

}  // namespace

Result<int> run_discover(SubcommandArgs args) {
  auto options = parse_discover_options(args, wall_clock_now());
  if (!options) return report_usage_error(options.error(), "discover");
  if (options->help) return print_and_succeed(discover_help());
  if (options->debug) DEBUG_ENABLED.store(true, std::memory_order_relaxed);

  ProviderList providers = load_providers(options->agent);
  if (providers.empty()) return report_nothing(*options, no_sessions_found("discover", options->agent));

  DiscoverTally tally(options->debug);
  SessionFilter filter{.since = options->since, .latest_only = options->latest_only};
  auto note = [](const SessionToolCall& call) -> std::any { return note_call(call); };
  auto visited = visit_noted_tool_calls(
      providers, filter, note, [&](std::vector<SessionToolCall>&& calls, std::vector<std::any>&& notes) {
        tally.count_invocations(calls.size());
        for (std::any& call_note : notes) tally.add(std::move(*std::any_cast<CallNote>(&call_note)));
      });
  if (!visited) return std::unexpected(std::move(visited.error()));
  if (tally.invocations() == 0) return report_nothing(*options, NO_CALLS);

  DiscoverTallies tallies = std::move(tally).finish(measured_reductions());
  DebugView debug = options->debug ? DebugView::On : DebugView::Off;
  auto written = options->json ? discover_json(tallies, debug) : print_discover_report(tallies, debug, hook_hint());
  if (!written) return std::unexpected(std::move(written.error()));
  return 0;
}

}  // namespace vesk
