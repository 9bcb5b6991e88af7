/*
 * Parses the arguments of vesk discover into DiscoverOptions and builds its help text. The window
 * defaults to the 24 hours before the supplied time, and debug starts from the process-wide
 * switch. A help flag anywhere wins over every other argument, even unknown or malformed ones.
 * Otherwise arguments are read left to right, with value options taking the next argument and a
 * repeated option overwriting the earlier one.
 */
#include "cmd/discover/discover_options.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/sessions/parse_since.hpp"
#include "cmd/sessions/provider_registry.hpp"
#include "agent_vocabulary/agent_kind.hpp"
#include "util/debug.hpp"
#include "util/usage_error.hpp"

namespace vesk {

std::string discover_help() {
  std::string agents;
  // One line per agent kind, its command-line name padded to 20 columns, followed by its display
  // name and where its sessions are stored.
  for (AgentKind kind : ALL_AGENT_KINDS) {
    agents += fmt::format("  {:<20} {} ({})\n", agent_cli_name(kind), agent_display_name(kind),
                          session_store_place(kind));
  }
  return fmt::format(
      "vesk discover\n"
      "\n"
      "  Identify missed optimization opportunities in AI agent sessions\n"
      "\n"
      "Usage: vesk discover [OPTIONS]\n"
      "\n"
      "Options:\n"
      "  --since <duration>   Time window (e.g., 24h, 7d, 1w) [default: 24h]\n"
      "                       (24h default suits recent-session exploration;\n"
      "                        use --since 7d for broader analysis)\n"
      "  --session latest     Only scan the most recent session\n"
      "  --agent <name>       Only scan sessions from a specific agent\n"
      "  --json               Output machine-readable JSON\n"
      "  --debug              Show non-rewritable commands (also: VESK_DEBUG=1)\n"
      "  --help, -h           Print help information\n"
      "\n"
      "Supported agents (all are read unless --agent names one):\n"
      "{}"
      "\n"
      "Examples:\n"
      "  vesk discover                      Last 24h, all detected agents\n"
      "  vesk discover --since 7d           Last 7 days\n"
      "  vesk discover --session latest      Most recent session only\n"
      "  vesk discover --agent claude-code   Only Claude Code sessions\n"
      "  vesk discover --json               Machine-readable output\n",
      agents);
}

namespace {

constexpr auto DEFAULT_WINDOW = std::chrono::hours(24);

// On success i is advanced past the value, so the caller's loop does not read it again; with args
// ["--since"], 0 + 1 >= 1 and the message is returned.
Result<std::string_view> value_after(SubcommandArgs args, std::size_t& i, std::string_view missing) {
  if (i + 1 >= args.size()) return fail(std::string(missing));
  return std::string_view(args[++i]);
}

}  // namespace

Result<DiscoverOptions> parse_discover_options(SubcommandArgs args, SessionTime now) {
  DiscoverOptions options;
  options.since = now - DEFAULT_WINDOW;
  options.debug = debug_enabled();
  // Help is checked before parsing, so "vesk discover --bogus -h" prints help instead of an error.
  if (std::ranges::any_of(args, [](const std::string& a) { return a == "-h" || a == "--help"; })) {
    options.help = true;
    return options;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--since") {
      auto value = value_after(args, i, "--since requires a value (e.g., 7d, 24h, 1w)");
      if (!value) return std::unexpected(std::move(value.error()));
      // The window's start is computed against the same now used for the default, so "7d" means
      // seven days before now.
      auto since = parse_since_from(*value, now);
      if (!since) return std::unexpected(std::move(since.error()));
      options.since = *since;
    } else if (arg == "--session") {
      auto value = value_after(args, i, "--session requires a value (e.g., latest)");
      if (!value) return std::unexpected(std::move(value.error()));
      // "latest" is the only value accepted; any other value is an error, not a fallback.
      if (*value != "latest") return fail("--session only supports 'latest'");
      options.latest_only = true;
    } else if (arg == "--agent") {
      auto value = value_after(args, i, "--agent requires a value (e.g., claude-code)");
      if (!value) return std::unexpected(std::move(value.error()));
      auto agent = parse_agent(*value);
      if (!agent) return std::unexpected(std::move(agent.error()));
      options.agent = *agent;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--debug") {
      options.debug = true;
    } else if (!is_global_switch(arg)) {
      // The unknown argument is passed through sanitize_for_display before it is echoed in the
      // message.
      return fail(fmt::format("unknown flag: '{}' (see 'vesk discover --help')",
                              sanitize_for_display(arg)));
    }
  }
  return options;
}

}  // namespace vesk
