/*
 * Turns the arguments of `vesk learn` into a LearnOptions and holds the command's help text. The
 * caller checks `learn_help_requested` before parsing, so a help flag anywhere wins over any error
 * in the other arguments. `parse_learn_options` walks the arguments once and fills in defaults
 * first, so any option given overrides them. The one cross-option rule, that --dry-run needs
 * --generate, is checked only after every argument has been read.
 */
#include "cmd/learn/learn_options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/sessions/parse_since.hpp"
#include "util/unsigned_decimal.hpp"
#include "util/usage_error.hpp"

namespace vesk {

const std::string_view LEARN_HELP =
    "vesk learn\n"
    "\n"
    "  Detect CLI error patterns and generate correction rules\n"
    "\n"
    "Usage: vesk learn [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --since <duration>        Time window (e.g., 24h, 7d, 1w) [default: 7d]\n"
    "                            (7d default provides enough history for\n"
    "                             reliable error-pattern detection)\n"
    "  --generate                Write rules to agent-specific rules file\n"
    "  --dry-run                 Preview rules without writing (requires --generate)\n"
    "  --agent <name>            Only scan sessions from a specific agent\n"
    "  --min-occurrences <N>     Minimum occurrences to report [default: 3]\n"
    "  --json                    Output machine-readable JSON\n"
    "  --help, -h                Print help information\n"
    "\n"
    "Examples:\n"
    "  vesk learn                       Analyze last 7 days, print findings\n"
    "  vesk learn --generate            Write correction rules file\n"
    "  vesk learn --generate --dry-run  Preview without writing\n"
    "  vesk learn --since 30d           Analyze last 30 days\n";

namespace {

// Seven days (7 × 24 × 3600 seconds), the window used when --since is not given.
constexpr std::chrono::seconds DEFAULT_WINDOW{604800};

// A value that does not parse gets the "positive integer" message, while "0" parses and then fails
// the at-least-1 check instead.
Result<std::size_t> parse_min_occurrences(std::string_view value) {
  auto count = parse_unsigned_decimal(value);
  if (!count) return fail(fmt::format("--min-occurrences must be a positive integer, got: '{}'", value));
  if (*count == 0) return fail("--min-occurrences must be at least 1");
  return *count;
}

}  // namespace

// Any position matches, even a value slot, so "--agent -h" prints help rather than reading "-h" as
// an agent name.
bool learn_help_requested(SubcommandArgs args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "-h" || arg == "--help"; });
}

Result<LearnOptions> parse_learn_options(SubcommandArgs args, SessionTime now) {
  LearnOptions options;
  // Set before the loop so that a --since argument, parsed against the same `now`, replaces it.
  options.since = now - DEFAULT_WINDOW;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The value is whatever word follows, even another option; valued branches consume it with ++i
    // so it is not read again as a flag.
    const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (arg == "--since") {
      if (!value) return fail("--since requires a value (e.g., 7d, 24h, 1w)");
      auto since = parse_since_from(*value, now);
      if (!since) return std::unexpected(std::move(since.error()));
      options.since = *since;
      ++i;
    } else if (arg == "--agent") {
      if (!value) return fail("--agent requires a value (e.g., claude-code)");
      auto agent = parse_agent(*value);
      if (!agent) return std::unexpected(std::move(agent.error()));
      options.agent = *agent;
      ++i;
    } else if (arg == "--min-occurrences") {
      if (!value) return fail("--min-occurrences requires a value (e.g., 3)");
      auto count = parse_min_occurrences(*value);
      if (!count) return std::unexpected(std::move(count.error()));
      options.min_occurrences = *count;
      ++i;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--generate") {
      options.generate = true;
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (!is_global_switch(arg)) {
      return fail(fmt::format("unknown flag: '{}' (see 'vesk learn --help')",
                              sanitize_for_display(arg)));
    }
  }
  // A preview of nothing would look like a preview of the rules file.
  if (options.dry_run && !options.generate) {
    return fail("--dry-run previews what --generate would write; use it with --generate");
  }
  return options;
}

}  // namespace vesk
