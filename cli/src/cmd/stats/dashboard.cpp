/*
 * Renders the stats dashboard as text sections written one after another to a locked stdout: a
 * banner, a summary from totals the caller computed, then breakdown tables each filled by its own
 * query over the view's cut-off, an optional parse-quality block and cost estimates. Each section
 * is built as one string before a single write, so a failing query writes nothing of its own
 * section. A breakdown whose query returns no rows is left out entirely, and the first failure,
 * from a query or a write, ends the dashboard.
 */
#include "cmd/stats/dashboard.hpp"

#include <fmt/format.h>

#include <array>

#include "analytics/queries.hpp"
#include "cmd/stats/dashboard_format.hpp"
#include "cmd/stats/stats_options.hpp"
#include "output/display_width.hpp"
#include "tokens/token_stats.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

// Field widths for pad_left and pad_right; headers and rows pad with the same constants so the
// columns line up.
constexpr std::size_t BANNER_WIDTH = 78;
constexpr std::size_t TABLE_BAR_WIDTH = 16;
constexpr std::size_t SUMMARY_BAR_WIDTH = 50;
constexpr std::size_t COMMAND_COLUMN = 30;
constexpr std::size_t LABEL_COLUMN = 14;
constexpr std::size_t REDUCTION_COLUMN = 9;
constexpr std::size_t COUNT_COLUMN = 7;
constexpr std::size_t SAVED_COLUMN = 8;
constexpr std::size_t TIME_COLUMN = 8;

// A count in thousands form while it fits its column, else in compact form ("12.3M").
std::string count_cell(std::uint64_t count) {
  std::string text = format_thousands(count);
  // When the thousands text is wider than the 7-wide column, the compact form is used instead, so
  // a large count does not push later columns right.
  if (text.size() > COUNT_COLUMN) text = format_compact_count(static_cast<std::int64_t>(count));
  return pad_left(text, COUNT_COLUMN);
}

std::string banner_rule() {
  std::string rule;
  // "═" is a multi-byte UTF-8 character rather than a single char, so 78 copies are appended one
  // by one.
  for (std::size_t i = 0; i < BANNER_WIDTH; ++i) rule += "═";
  return rule;
}

// Header line, blank line, body, blank line.
std::string section(std::string_view title, std::string_view body) {
  return fmt::format("{}\n\n{}\n", section_header(title), body);
}

std::string banner(const DashboardView& view) {
  // A since text of "7d" titles the banner "last 7d"; without one it reads "all time".
  std::string period = view.since_text ? fmt::format("last {}", *view.since_text) : "all time";
  std::string rule = styled(banner_rule(), Style::Bold, view.colour);
  return fmt::format("{}\n{}\n{}\n\n", rule,
                     styled(fmt::format("  vesk Token Analytics ({})", period), Style::Bold,
                            view.colour),
                     rule);
}

std::string summary(const SavingsTotals& totals, const DashboardView& view) {
  double weighted = weighted_savings_pct(totals);
  // Only the percentage beside the saved count is capped at 100; the bar and the figure after it
  // receive the uncapped value, so 150 saved of 100 raw shows 100.0% here while 150 goes to
  // render_bar and format_pct.
  double capped = weighted > 100.0 ? 100.0 : weighted;
  std::string body;
  body += fmt::format("  Invocations:  {}\n", format_thousands(totals.invocations));
  body += fmt::format("  Raw tokens:   {}\n", format_thousands(totals.raw_tokens));
  body += fmt::format(
      "  Tokens saved: {} ({})\n\n",
      styled(format_signed_thousands(totals.tokens_saved), Style::Green, view.colour),
      styled(fmt::format("{:5.1f}%", capped), Style::Green, view.colour));
  body += fmt::format("  {}  {}\n", render_bar(weighted, SUMMARY_BAR_WIDTH, view.colour),
                      format_pct(weighted, view.colour));
  return section("Summary", body);
}

// The tables with a time column (By Category, By Command) share one layout.
struct TimedRow {
  std::string label;
  std::uint64_t calls = 0;
  std::int64_t saved = 0;
  double pct = 0;
  double avg_ms = 0;
};

// first_width differs by table: 14 for categories, 30 for commands.
std::string timed_table(std::string_view first_header, std::size_t first_width,
                        const std::vector<TimedRow>& rows, Colour colour) {
  // The header has five columns; each row adds a sixth, the bar, with no heading.
  std::string body = fmt::format("  {}  {}  {}  {}  {}\n", pad_right(first_header, first_width),
                                 pad_left("CALLS", COUNT_COLUMN), pad_left("SAVED", SAVED_COLUMN),
                                 pad_left("REDUCTION", REDUCTION_COLUMN), pad_left("AVG TIME", TIME_COLUMN));
  for (const TimedRow& row : rows) {
    body += fmt::format("  {}  {}  {}  {}  {}  {}\n", pad_right(row.label, first_width), count_cell(row.calls),
                        pad_left(format_compact_count(row.saved), SAVED_COLUMN),
                        format_pct(row.pct, colour, REDUCTION_COLUMN),
                        pad_left(format_avg_time(row.avg_ms), TIME_COLUMN),
                        render_bar(row.pct, TABLE_BAR_WIDTH, colour));
  }
  return body;
}

std::string group_table(std::string_view first_header, const std::vector<BreakdownRow>& rows,
                        Colour colour) {
  std::string body = fmt::format("  {}  {}  {}  {}\n", pad_right(first_header, LABEL_COLUMN),
                                 pad_left("FILES", COUNT_COLUMN), pad_left("SAVED", SAVED_COLUMN),
                                 pad_left("REDUCTION", REDUCTION_COLUMN));
  for (const BreakdownRow& row : rows) {
    // Labels are shortened to 11 before being padded to the 14-wide column.
    body += fmt::format("  {}  {}  {}  {}  {}\n", pad_right(display_name_shortened(row.label, LABEL_COLUMN - 3), LABEL_COLUMN),
                        count_cell(row.count),
                        pad_left(format_compact_count(row.tokens_saved), SAVED_COLUMN),
                        format_pct(row.avg_savings_pct, colour, REDUCTION_COLUMN),
                        render_bar(row.avg_savings_pct, TABLE_BAR_WIDTH, colour));
  }
  return body;
}

Result<void> write_by_category(sqlite::Connection& db, const DashboardView& view,
                               LockedStdout& out) {
  auto rows = query_savings_by_command_type(db, view.cutoff);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // No rows means no section, not an empty table.
  if (rows->empty()) return {};
  std::vector<TimedRow> table;
  for (const CommandTypeRow& row : *rows) {
    table.push_back({std::string(category_label(row.command_type)), row.count, row.tokens_saved,
                     row.avg_savings_pct, row.avg_duration_ms});
  }
  return out.write(section("By Category", timed_table("CATEGORY", LABEL_COLUMN, table, view.colour)));
}

// Takes a query result rather than running a query, so print_dashboard can pass any breakdown
// query evaluated in its argument list.
Result<void> write_by_group(Result<std::vector<BreakdownRow>> rows, std::string_view title,
                            std::string_view header, const DashboardView& view,
                            LockedStdout& out) {
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return {};
  return out.write(section(title, group_table(header, *rows, view.colour)));
}

Result<void> write_by_command(sqlite::Connection& db, const DashboardView& view,
                              LockedStdout& out) {
  auto rows = query_top_commands(db, view.cutoff);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return {};
  std::vector<TimedRow> table;
  for (const TopCommandRow& row : *rows) {
    // Stored commands came from outside: escaped, and cut only between escapes.
    table.push_back({display_name_shortened(row.original_cmd, COMMAND_COLUMN - 3), row.count,
                     row.tokens_saved, row.avg_savings_pct, row.avg_duration_ms});
  }
  // The total over the window, not just the rows shown, feeds the left-out line below.
  auto commands = query_command_count(db, view.cutoff);
  if (!commands) return std::unexpected(std::move(commands.error()));
  std::string body = timed_table("COMMAND", COMMAND_COLUMN, table, view.colour);
  body += left_out_rows_line(*commands, rows->size(), "command");
  return out.write(section("By Command", body));
}

Result<void> write_parse_quality(sqlite::Connection& db, const DashboardView& view,
                                 LockedStdout& out) {
  auto tiers = query_tier_counts(db, view.cutoff);
  if (!tiers) return std::unexpected(std::move(tiers.error()));
  std::string body;
  // Unlike the tables, this section is written even with nothing recorded; when no percentage is
  // above zero, a hint replaces the figures.
  if (tiers->full_pct > 0 || tiers->degraded_pct > 0 || tiers->passthrough_pct > 0) {
    body = fmt::format("  Full:        {:.1f}%\n  Degraded:    {:.1f}%\n  Passthrough: {:.1f}%\n",
                       tiers->full_pct, tiers->degraded_pct, tiers->passthrough_pct);
  } else {
    body = "  No tier data recorded yet.\n";
  }
  return out.write(section("Parse Quality", body));
}

std::string cost_estimates(const SavingsTotals& totals, const DashboardView& view) {
  struct CostTier {
    std::string_view label;
    double rate;
  };
  // Rates are dollars per million tokens; a custom rate is listed last.
  std::vector<CostTier> tiers = {{"Economy", 1.0}, {"Standard", STANDARD_COST_PER_MTOK},
                                 {"Premium", 15.0}};
  if (view.custom_rate) tiers.push_back({"Custom", *view.custom_rate});
  std::string body;
  for (const CostTier& tier : tiers) {
    // For 2,500,000 tokens saved at the Premium rate of 15.0: 2.5 × 15 = 37.5 dollars.
    double saving = static_cast<double>(totals.tokens_saved) / 1e6 * tier.rate;
    body += fmt::format("  {:<10} ${:>5.2f}/MTok    {} saved\n", tier.label, tier.rate, format_money(saving));
  }
  return section("Cost Estimates", body);
}

// Expands to an if statement with no else that returns the first failure; it is undefined after
// print_dashboard, so it stays local to this file.
#define VESK_TRY(expr)                                          \
  if (auto done = (expr); !done) return std::unexpected(std::move(done.error()))

}  // namespace

double weighted_savings_pct(const SavingsTotals& totals) {
  // Zero raw tokens gives 0 rather than dividing by zero; 250 saved of 1000 raw gives 25.
  if (totals.raw_tokens == 0) return 0.0;
  return static_cast<double>(totals.tokens_saved) / static_cast<double>(totals.raw_tokens) *
         100.0;
}

std::string left_out_rows_line(std::uint64_t total, std::size_t shown, std::string_view noun) {
  // For 16 total and 15 shown, left is 1 and the noun stays singular: "1 more command".
  if (total <= shown) return {};
  const std::uint64_t left = total - shown;
  return fmt::format("  ... {} more {}{} not shown ({} of {})\n", format_thousands(left), noun, left == 1 ? "" : "s",
                     shown, format_thousands(total));
}

Result<void> print_empty_window(std::string_view since_text, std::uint64_t stored, Colour colour,
                                LockedStdout& out) {
  // One stored run reads "1 run was recorded"; any other count uses "runs were".
  return out.write(fmt::format("{}\n\n{} run{} recorded before it; `vesk stats` without --since shows them.\n",
                               styled(fmt::format("No analytics data in the last {}.", since_text), Style::Dim, colour),
                               format_thousands(stored), stored == 1 ? " was" : "s were"));
}

Result<void> print_empty_store(Colour colour, LockedStdout& out) {
  return out.write(fmt::format(
      "{}\n\nRun vesk commands to start collecting token savings data.\nExample: vesk "
      "src/main.rs\n",
      styled("No analytics data found.", Style::Dim, colour)));
}

Result<void> print_dashboard(sqlite::Connection& db, const SavingsTotals& totals,
                             const DashboardView& view, LockedStdout& out) {
  // The banner and summary run no query, so they are written even when the first query fails.
  VESK_TRY(out.write(banner(view)));
  VESK_TRY(out.write(summary(totals, view)));
  VESK_TRY(write_by_category(db, view, out));
  VESK_TRY(write_by_group(query_savings_by_language(db, view.cutoff), "By Language", "LANGUAGE",
                          view, out));
  VESK_TRY(write_by_group(query_savings_by_mode(db, view.cutoff), "By Mode", "MODE", view, out));
  VESK_TRY(write_by_command(db, view, out));
  // Parse quality appears only with verbose, between the command table and the cost estimates.
  if (view.verbose) VESK_TRY(write_parse_quality(db, view, out));
  return out.write(cost_estimates(totals, view));
}

#undef VESK_TRY

}  // namespace vesk
