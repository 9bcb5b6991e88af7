/*
 * Builds the machine-readable stats report. VESK_QUERY runs each analytics query in turn, and the
 * first failing query returns its error before anything is assembled. The rows are then mapped
 * into nlohmann::json arrays and objects, and the report is serialised with two-space indentation.
 * Keys come out in alphabetical order, because the library stores object keys sorted. The cost
 * estimate uses the custom rate when one is given and the standard rate otherwise.
 */
#include "cmd/stats/json_report.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "analytics/queries.hpp"
#include "cmd/stats/dashboard.hpp"
#include "cmd/stats/stats_options.hpp"

namespace vesk {
namespace {

using nlohmann::json;

// One day in the daily list; the date is the UTC calendar day that SQLite's date() with
// 'unixepoch' gives.
struct DailyRow {
  std::string date;
  std::uint64_t invocations = 0;
  std::int64_t tokens_saved = 0;
  double avg_savings_pct = 0;
};

// Newest day first. The percentage is weighted by raw tokens rather than averaged per row: rows
// with 1000→300 and 400→400 save 700 of 1400, which is 50%. NULLIF turns a day with zero raw
// tokens into NULL, and COALESCE turns that NULL into 0.0.
Result<std::vector<DailyRow>> query_daily(sqlite::Connection& db,
                                          std::optional<std::int64_t> cutoff) {
  WhereClause clause = since_only_clause(cutoff);
  auto statement = prepare_with_clause(
      db,
      fmt::format("SELECT date(timestamp, 'unixepoch') as day, COUNT(*), "
                  "COALESCE(SUM(raw_tokens - compressed_tokens), 0), COALESCE(100.0 * SUM(raw_tokens - compressed_tokens) / NULLIF(SUM(raw_tokens), 0), 0.0) "
                  "FROM token_savings {} GROUP BY day ORDER BY day DESC",
                  clause.text),
      clause);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<DailyRow> rows;
  // step() yields an error, true for a row, or false once the rows are exhausted; an error
  // discards the rows read so far.
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // A negative COUNT is floored at 0 before the cast to unsigned.
    rows.push_back({statement->column_text(0),
                    static_cast<std::uint64_t>(std::max<std::int64_t>(0, statement->column_int64(1))),
                    statement->column_int64(2),
                    statement->column_type(3) == sqlite::ColumnType::Null
                        ? std::nan("")
                        : statement->column_double(3)});
  }
  return rows;
}

json command_type_json(const CommandTypeRow& row) {
  return {{"avg_duration_ms", row.avg_duration_ms},
          {"avg_savings_pct", row.avg_savings_pct},
          {"invocations", row.count},
          {"tokens_saved", row.tokens_saved},
          {"type", row.command_type}};
}

// The label key is chosen per breakdown ("language" or "mode"), and the row count is written as
// "files".
json group_json(const BreakdownRow& row, const char* label_key) {
  return {{"avg_savings_pct", row.avg_savings_pct},
          {"files", row.count},
          {label_key, row.label},
          {"tokens_saved", row.tokens_saved}};
}

json top_command_json(const TopCommandRow& row) {
  return {{"avg_duration_ms", row.avg_duration_ms},
          {"avg_savings_pct", row.avg_savings_pct},
          {"invocations", row.count},
          {"original_cmd", row.original_cmd},
          {"tokens_saved", row.tokens_saved}};
}

json daily_json(const DailyRow& row) {
  return {{"avg_savings_pct", row.avg_savings_pct},
          {"date", row.date},
          {"invocations", row.invocations},
          {"tokens_saved", row.tokens_saved}};
}

// Starts from json::array(), so an empty list serialises as [] rather than null.
template <class Row, class ToJson>
json array_of(const std::vector<Row>& rows, ToJson&& to_json) {
  json array = json::array();
  for (const Row& row : rows) array.push_back(to_json(row));
  return array;
}

// Declares `name` in the calling scope and returns that query's error from the enclosing function,
// which ends the report at the first failure.
#define VESK_QUERY(name, expr)                                      \
  auto name = (expr);                                               \
  if (!name) return std::unexpected(std::move(name.error()))

}  // namespace

// For example, -0.125 becomes -12.5 cents, which rounds to -13, giving -0.13.
double round_to_cents(double dollars) { return std::round(dollars * 100.0) / 100.0; }

Result<std::string> build_stats_json_report(sqlite::Connection& db,
                                            std::optional<std::int64_t> cutoff,
                                            std::optional<double> custom_rate) {
  VESK_QUERY(totals, query_savings_totals(db, cutoff));
  VESK_QUERY(daily, query_daily(db, cutoff));
  VESK_QUERY(by_type, query_savings_by_command_type(db, cutoff));
  VESK_QUERY(by_language, query_savings_by_language(db, cutoff));
  VESK_QUERY(by_mode, query_savings_by_mode(db, cutoff));
  VESK_QUERY(tiers, query_tier_counts(db, cutoff));
  VESK_QUERY(top, query_top_commands(db, cutoff));
  VESK_QUERY(commands, query_command_count(db, cutoff));

  double rate = custom_rate.value_or(STANDARD_COST_PER_MTOK);
  // The savings estimate is tokens saved in millions times the rate; 2,500,000 tokens at 3.0 gives
  // 7.5. The omitted count is subtracted only when the total exceeds the listed commands, so it
  // never goes below zero.
  json report = {
      {"by_command", array_of(*by_type, command_type_json)},
      {"by_language", array_of(*by_language, [](const BreakdownRow& row) {
         return group_json(row, "language");
       })},
      {"by_mode",
       array_of(*by_mode, [](const BreakdownRow& row) { return group_json(row, "mode"); })},
      {"by_original_cmd", array_of(*top, top_command_json)},
      // The list is capped: how many commands it leaves out.
      {"by_original_cmd_omitted", *commands > top->size() ? *commands - top->size() : 0},
      {"cost_estimate",
       {{"estimated_savings_usd",
         round_to_cents(static_cast<double>(totals->tokens_saved) / 1e6 * rate)},
        {"input_cost_per_mtok", rate},
        {"tier", custom_rate ? "Custom" : "Standard"},
        {"tokens_saved", totals->tokens_saved}}},
      {"daily", array_of(*daily, daily_json)},
      {"summary",
       {{"avg_savings_pct", totals->avg_savings_pct},
        {"compressed_tokens", totals->compressed_tokens},
        {"invocations", totals->invocations},
        {"raw_tokens", totals->raw_tokens},
        {"tokens_saved", totals->tokens_saved},
        {"weighted_savings_pct", weighted_savings_pct(*totals)}}},
      {"tier_distribution",
       {{"degraded_pct", tiers->degraded_pct},
        {"full_pct", tiers->full_pct},
        {"passthrough_pct", tiers->passthrough_pct}}},
  };
  // ensure_ascii is off, and error_handler_t::replace swaps invalid UTF-8 in stored command text
  // for a replacement character instead of throwing during dump.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

#undef VESK_QUERY

}  // namespace vesk
