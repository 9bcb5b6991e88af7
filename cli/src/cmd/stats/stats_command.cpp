// `vesk stats`: the read side of the analytics store, its clearing and its one-time repair.
#include <fmt/format.h>

#include <cstdio>

#include "analytics/queries.hpp"
#include "analytics/store.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/sessions/parse_since.hpp"
#include "cmd/stats/dashboard.hpp"
#include "cmd/stats/json_report.hpp"
#include "cmd/stats/stats_options.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "output/colour.hpp"
#include "util/usage_error.hpp"
#include "output/stream_write.hpp"

namespace vesk {
namespace {

// Printed verbatim on -h or --help. That check runs before every other check, so help wins even
// next to an unknown flag.
constexpr std::string_view STATS_HELP =
    "vesk stats\n"
    "\n"
    "  Show token analytics dashboard.\n"
    "\n"
    "FLAGS:\n"
    "  --since <DURATION>    Filter to recent data (e.g., 7d, 24h, 4w)\n"
    "  --format json, --json Output as JSON\n"
    "  --verbose, -v         Show parse quality section\n"
    "  --clear               Delete all analytics data\n"
    "\n"
    "EXAMPLES:\n"
    "  vesk stats                   Show all-time summary\n"
    "  vesk stats --since 7d        Last 7 days\n"
    "  vesk stats --format json     Machine-readable output\n"
    "  vesk stats --verbose         Include parse quality details\n"
    "  vesk stats --clear           Reset analytics data\n"
    "\n"
    "ENVIRONMENT:\n"
    "  VESK_INPUT_COST_PER_MTOK     Override $/MTok for cost estimates (default: 3.0)\n"
    "  VESK_ANALYTICS_DB            Override analytics database path\n"
    "  VESK_DISABLE_ANALYTICS       Set to 1, true, or yes to disable analytics recording\n";

// Deletes every row with no window, and the confirmation is written only after the delete has
// succeeded.
Result<int> clear_store(sqlite::Connection& db) {
  if (auto done = db.execute("DELETE FROM token_savings"); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto written = write_all(stdout, "Analytics data cleared.\n"); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return 0;
}

// With no --since, the result is an empty optional, meaning the whole history. Otherwise the text
// is read relative to the current Unix time, and a cutoff before the epoch is refused.
Result<std::optional<std::int64_t>> cutoff_of(const StatsOptions& options) {
  if (!options.since) return std::optional<std::int64_t>{};
  auto cutoff = parse_since_unix_seconds(*options.since, unix_now());
  if (!cutoff) return std::unexpected(std::move(cutoff.error()));
  if (*cutoff < 0) {
    return fail(fmt::format("--since '{}' reaches before 1970-01-01", *options.since));
  }
  return std::optional<std::int64_t>(*cutoff);
}

Result<int> print_report(sqlite::Connection& db, const StatsOptions& options,
                         std::optional<std::int64_t> cutoff, std::optional<double> rate) {
  // One lock on standard output is held for the whole report, so the JSON or dashboard is written
  // as a single piece and flushed at the end.
  LockedStdout out;
  if (options.json) {
    auto report = build_stats_json_report(db, cutoff, rate);
    if (!report) return std::unexpected(std::move(report.error()));
    if (auto written = out.write(terminal_json(*report)); !written) return std::unexpected(written.error());
    if (auto flushed = out.flush(); !flushed) return std::unexpected(flushed.error());
    return 0;
  }
  // The colour policy is read only on the text path, since the JSON form is not styled here.
  Colour colour = stdout_colour_policy();
  auto totals = query_savings_totals(db, cutoff);
  if (!totals) return std::unexpected(std::move(totals.error()));
  DashboardView view{.since_text = options.since,
                     .cutoff = cutoff,
                     .custom_rate = rate,
                     .verbose = options.verbose,
                     .colour = colour};
  Result<void> printed;
  // Three outcomes follow: rows in range show the dashboard; an empty window re-counts the whole
  // store to tell "nothing recorded yet" from "nothing in this window"; no window and no rows
  // means the store is empty.
  if (totals->invocations > 0) {
    printed = print_dashboard(db, *totals, view, out);
  } else if (cutoff) {
    // An empty window is not an empty store.
    auto stored = query_savings_totals(db, std::nullopt);
    if (!stored) return std::unexpected(std::move(stored.error()));
    printed = stored->invocations == 0 ? print_empty_store(colour, out)
                                       : print_empty_window(*options.since, stored->invocations, colour, out);
  } else {
    printed = print_empty_store(colour, out);
  }
  if (!printed) return std::unexpected(std::move(printed.error()));
  // A flush failure is returned as an error even after everything was buffered, so a closed pipe
  // does not read as success.
  if (auto flushed = out.flush(); !flushed) return std::unexpected(flushed.error());
  return 0;
}

}  // namespace

// The checks run in this order: help, unknown word, bad --format, the --cost warning (which does
// not stop the run), --clear with --since, then the --since value. All of them come before the
// database is opened, so usage errors never touch the store. --clear together with an unreadable
// --since is therefore reported as the combination error.
Result<int> run_stats(SubcommandArgs args, std::optional<double> cost_per_mtok) {
  StatsOptions options = parse_stats_options(args);
  if (options.help) {
    if (auto written = write_all(stdout, STATS_HELP); !written) {
      return std::unexpected(std::move(written.error()));
    }
    return 0;
  }
  if (options.unknown) {
    return report_usage_error(Error(
        fmt::format("unknown flag: '{}' (see 'vesk stats --help')", sanitize_for_display(*options.unknown))), "stats");
  }
  if (options.invalid_format) {
    return report_usage_error(Error(fmt::format(
        "invalid value '{}' for '--format' (possible values: json, text; see 'vesk stats --help')",
        sanitize_for_display(*options.invalid_format))), "stats");
  }
  if (options.cost) {
    fmt::print(stderr, "vesk: --cost is deprecated; cost estimates are now always shown\n");
  }
  // Clearing deletes every row: a window given with it would promise a partial clear.
  if (options.clear && options.since_given) {
    return report_usage_error(Error("--clear deletes all analytics data and cannot be combined with --since"), "stats");
  }
  // A --since value vesk cannot read is a usage error, as it is for discover and learn.
  auto cutoff = cutoff_of(options);
  if (!cutoff) return report_usage_error(cutoff.error(), "stats");
  auto db = open_analytics_db();
  if (!db) return std::unexpected(std::move(db.error()));
  if (options.clear) return clear_store(*db);
  // usable_cost_rate drops a non-finite or negative rate, and the report then falls back to the
  // standard rate.
  return print_report(*db, options, *cutoff, usable_cost_rate(cost_per_mtok));
}

}  // namespace vesk
