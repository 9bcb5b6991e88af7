/*
 * Turns the rows of the token_savings table into the totals and breakdowns the analytics reports
 * show. Each query builds an optional timestamp cut-off as a WhereClause, prepares its SQL through
 * prepare_with_clause so the cut-off is bound as ?1, then steps the result and reads every column
 * strictly by its stored type. Any failure to prepare, bind, step or read a column ends the query
 * with that error, and no partial result is returned. Percentages are computed in SQL as saved
 * tokens over raw tokens per group, and folder reads and "--run" commands are normalised in SQL
 * before grouping.
 */
#include "analytics/queries.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "secrets/secret_mask.hpp"

namespace vesk {
namespace {

using sqlite::ColumnType;
using sqlite::Statement;

// Names a column type for error messages by indexing with the enumerator's position.
std::string_view type_name(ColumnType type) {
  constexpr std::array<std::string_view, 5> names = {"integer", "real", "text", "blob", "null"};
  return names[static_cast<std::size_t>(type)];
}

// For example, column 1, field "count" and problem "holds negative value -3" give "column 1
// (count) holds negative value -3".
Error column_error(int column, std::string_view field, std::string_view problem) {
  return Error(fmt::format("column {} ({}) {}", column, field, problem));
}

// Strict: a NULL or numeric column is an error, not an empty or converted string.
Result<std::string> read_text(const Statement& row, int column, std::string_view field) {
  ColumnType type = row.column_type(column);
  if (type != ColumnType::Text) {
    return std::unexpected(
        column_error(column, field, fmt::format("holds {}, expected text", type_name(type))));
  }
  return row.column_text(column);
}

Result<std::int64_t> read_integer(const Statement& row, int column, std::string_view field) {
  ColumnType type = row.column_type(column);
  if (type != ColumnType::Integer) {
    return std::unexpected(
        column_error(column, field, fmt::format("holds {}, expected integer", type_name(type))));
  }
  return row.column_int64(column);
}

// The sign is checked before the cast, so a negative sum is reported instead of wrapping to a huge
// unsigned count.
Result<std::uint64_t> read_count(const Statement& row, int column, std::string_view field) {
  auto value = read_integer(row, column, field);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value < 0) {
    return std::unexpected(
        column_error(column, field, fmt::format("holds negative value {}", *value)));
  }
  return static_cast<std::uint64_t>(*value);
}

// Saved-token sums are signed: a group whose printed texts outgrew their raw texts is
// shown as the growth it is.
Result<std::int64_t> read_saved(const Statement& row, int column, std::string_view field) {
  return read_integer(row, column, field);
}

// An integer is accepted as well, and column_double widens it, so a whole-number average still
// reads as a real.
Result<double> read_real(const Statement& row, int column, std::string_view field) {
  ColumnType type = row.column_type(column);
  if (type != ColumnType::Real && type != ColumnType::Integer) {
    return std::unexpected(
        column_error(column, field, fmt::format("holds {}, expected real", type_name(type))));
  }
  return row.column_double(column);
}

// Unwraps a column read into `target`, or returns its error from the enclosing mapper.
#define VESK_READ(target, read)                                     \
  do {                                                              \
    auto value_ = (read);                                           \
    if (!value_) return std::unexpected(std::move(value_.error())); \
    (target) = std::move(*value_);                                  \
  } while (false)

// Steps until the statement reports no more rows. The first row that fails to step or map discards
// every row already collected.
template <class Row>
Result<std::vector<Row>> collect_rows(sqlite::Connection& db, std::string_view sql,
                                      const WhereClause& clause) {
  auto statement = prepare_with_clause(db, sql, clause);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<Row> rows;
  while (true) {
    auto has_row = statement->step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return rows;
    auto row = map_breakdown_row<Row>(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// Leaves the statement positioned on its first row for the caller to read. An aggregate without
// GROUP BY yields one row, so "no rows" only guards against other SQL.
Result<Statement> single_row(sqlite::Connection& db, std::string_view sql,
                             const WhereClause& clause) {
  auto statement = prepare_with_clause(db, sql, clause);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto has_row = statement->step();
  if (!has_row) return std::unexpected(std::move(has_row.error()));
  if (!*has_row) return fail("query returned no rows");
  return statement;
}

}  // namespace

// With since = 1000 and extra "mode IS NOT NULL" this gives "WHERE timestamp >= ?1 AND mode IS NOT
// NULL" with params {1000}. Without since it gives "WHERE mode IS NOT NULL" and no params.
WhereClause since_where_clause(std::optional<std::int64_t> since, std::string_view extra) {
  if (since) return {fmt::format("{} AND {}", "WHERE timestamp >= ?1", extra), {*since}};
  return {fmt::format("WHERE {}", extra), {}};
}

// Without a cut-off, the empty text formats into the SQL as nothing and no parameter is bound.
WhereClause since_only_clause(std::optional<std::int64_t> since) {
  if (since) return {"WHERE timestamp >= ?1", {*since}};
  return {};
}

// SQLite parameters are numbered from 1, so params[0] binds to ?1. A failed prepare is passed back
// unchanged, and the first failed bind ends the call.
Result<Statement> prepare_with_clause(sqlite::Connection& db, std::string_view sql,
                                      const WhereClause& clause) {
  auto statement = db.prepare(sql);
  if (!statement) return statement;
  for (std::size_t i = 0; i < clause.params.size(); ++i) {
    if (auto bound = statement->bind(static_cast<int>(i + 1), clause.params[i]); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
  }
  return statement;
}

// The column positions must match the SELECT order in query_savings_by_command_type.
template <>
Result<CommandTypeRow> map_breakdown_row<CommandTypeRow>(const Statement& row) {
  CommandTypeRow out;
  VESK_READ(out.command_type, read_text(row, 0, "command_type"));
  VESK_READ(out.count, read_count(row, 1, "count"));
  VESK_READ(out.tokens_saved, read_saved(row, 2, "tokens_saved"));
  VESK_READ(out.avg_savings_pct, read_real(row, 3, "avg_savings_pct"));
  VESK_READ(out.avg_duration_ms, read_real(row, 4, "avg_duration_ms"));
  return out;
}

// Column 1 holds the summed file count from query_breakdown, not a count of rows.
template <>
Result<BreakdownRow> map_breakdown_row<BreakdownRow>(const Statement& row) {
  BreakdownRow out;
  VESK_READ(out.label, read_text(row, 0, "label"));
  VESK_READ(out.count, read_count(row, 1, "count"));
  VESK_READ(out.tokens_saved, read_saved(row, 2, "tokens_saved"));
  VESK_READ(out.avg_savings_pct, read_real(row, 3, "avg_savings_pct"));
  return out;
}

// Column order follows query_top_commands. The command text is read, then masked, before the
// numeric columns are read.
template <>
Result<TopCommandRow> map_breakdown_row<TopCommandRow>(const Statement& row) {
  TopCommandRow out;
  VESK_READ(out.original_cmd, read_text(row, 0, "original_cmd"));
  // Masked again as it is shown: a row an older masker let through is shown masked as well.
  out.original_cmd = mask_secrets(out.original_cmd);
  VESK_READ(out.count, read_count(row, 1, "count"));
  VESK_READ(out.tokens_saved, read_saved(row, 2, "tokens_saved"));
  VESK_READ(out.avg_savings_pct, read_real(row, 3, "avg_savings_pct"));
  VESK_READ(out.avg_duration_ms, read_real(row, 4, "avg_duration_ms"));
  return out;
}

// Every percentage is weighted: the tokens saved over the raw tokens of the group, so a
// large run counts for what it saved and a group never shows savings against its total.
Result<SavingsTotals> query_savings_totals(sqlite::Connection& db,
                                           std::optional<std::int64_t> since) {
  WhereClause clause = since_only_clause(since);
  auto row = single_row(
      db,
      fmt::format(
          "SELECT COUNT(*), COALESCE(SUM(raw_tokens), 0), COALESCE(SUM(compressed_tokens), 0), "
          "COALESCE(100.0 * SUM(raw_tokens - compressed_tokens) / NULLIF(SUM(raw_tokens), 0), 0.0) FROM token_savings {}",
          clause.text),
      clause);
  if (!row) return std::unexpected(std::move(row.error()));
  SavingsTotals totals;
  VESK_READ(totals.invocations, read_count(*row, 0, "invocations"));
  VESK_READ(totals.raw_tokens, read_count(*row, 1, "raw_tokens"));
  VESK_READ(totals.compressed_tokens, read_count(*row, 2, "compressed_tokens"));
  VESK_READ(totals.avg_savings_pct, read_real(*row, 3, "avg_savings_pct"));
  // Derived from the two sums in signed arithmetic, so raw 1000 and compressed 1200 give -200
  // rather than a wrapped value.
  totals.tokens_saved = static_cast<std::int64_t>(totals.raw_tokens) -
                        static_cast<std::int64_t>(totals.compressed_tokens);
  return totals;
}

Result<std::vector<CommandTypeRow>> query_savings_by_command_type(
    sqlite::Connection& db, std::optional<std::int64_t> since) {
  WhereClause clause = since_only_clause(since);
  // Groups are ordered by tokens saved, so a type whose output grew sorts last.
  return collect_rows<CommandTypeRow>(
      db,
      fmt::format(
          "SELECT command_type, COUNT(*), COALESCE(SUM(raw_tokens - compressed_tokens), 0), COALESCE(100.0 * SUM(raw_tokens - compressed_tokens) / NULLIF(SUM(raw_tokens), 0), 0.0), "
          "COALESCE(AVG(duration_ms), 0.0) FROM token_savings {} GROUP BY command_type ORDER BY "
          "SUM(raw_tokens - compressed_tokens) DESC",
          clause.text),
      clause);
}

namespace {

// A folder or glob read is recorded as one row ("vesk [multi: 22 files]") without the
// languages of its files; the breakdowns count its files, as their FILES column says.
constexpr std::string_view FOLDER_READ = "(language IS NULL AND command_type = 'file' AND original_cmd LIKE 'vesk [multi: % files]')";
// The number in "vesk [multi: 22 files]" starts at character 14, right after "vesk [multi: ".
// SQLite's CAST reads its leading digits, so "22 files]" gives 22, and MAX clamps anything
// negative to 0. Every other row counts as one file.
constexpr std::string_view FILES_OF_ROW =
    "CASE WHEN {0} THEN MAX(CAST(substr(original_cmd, 14) AS INTEGER), 0) ELSE 1 END";

// Substitutes FOLDER_READ for the {0} placeholder of FILES_OF_ROW.
std::string files_of_row() { return fmt::format(fmt::runtime(FILES_OF_ROW), FOLDER_READ); }

// The mode and language breakdowns differ only in the grouped label and the rows it holds.
Result<std::vector<BreakdownRow>> query_breakdown(sqlite::Connection& db,
                                                  std::optional<std::int64_t> since,
                                                  std::string_view label, std::string_view rows) {
  // The rows filter is always present, so the clause starts with WHERE whether or not there is a
  // cut-off.
  WhereClause clause = since_where_clause(since, rows);
  // Placeholder {2} sums the files of each row, so the count column of a breakdown counts files,
  // while token sums still add whole rows.
  return collect_rows<BreakdownRow>(
      db,
      fmt::format(
          "SELECT {0} AS label, COALESCE(SUM({2}), 0), COALESCE(SUM(raw_tokens - compressed_tokens), 0), "
          "COALESCE(100.0 * SUM(raw_tokens - compressed_tokens) / NULLIF(SUM(raw_tokens), 0), 0.0) FROM token_savings {1} "
          "GROUP BY label ORDER BY SUM(raw_tokens - compressed_tokens) DESC",
          label, clause.text, files_of_row()),
      clause);
}

}  // namespace

Result<std::vector<BreakdownRow>> query_savings_by_mode(sqlite::Connection& db,
                                                        std::optional<std::int64_t> since) {
  // Rows without a mode are left out of this breakdown.
  return query_breakdown(db, since, "mode", "mode IS NOT NULL");
}

// The files of folder and glob reads, whose rows hold no language, in a group of their own.
Result<std::vector<BreakdownRow>> query_savings_by_language(sqlite::Connection& db,
                                                            std::optional<std::int64_t> since) {
  // The filter keeps rows that have a language plus folder-read rows, and drops every other row
  // whose language is NULL. COALESCE then groups the folder reads under FOLDER_READS_LABEL.
  return query_breakdown(db, since, fmt::format("COALESCE(language, '{}')", FOLDER_READS_LABEL),
                         fmt::format("(language IS NOT NULL OR {})", FOLDER_READ));
}

namespace {

// A row recorded as "vesk test --run cargo" (as runs were before "--run" was left out of the
// record) counts as "vesk test cargo": the switch says only where the tool's output comes from.
constexpr std::string_view COMMAND_WITHOUT_RUN_SWITCH =
    "CASE WHEN original_cmd GLOB 'vesk [a-z]* --run *' AND "
    "instr(original_cmd, ' --run ') = 5 + instr(substr(original_cmd, 6), ' ') "
    "THEN substr(original_cmd, 1, instr(original_cmd, ' --run ') - 1) || "
    "substr(original_cmd, instr(original_cmd, ' --run ') + 6) ELSE original_cmd END";

}  // namespace

// The GLOB and instr test only rewrite when " --run " directly follows the first word after "vesk
// ". For "vesk test --run cargo", the space after "test" sits at 5 in the text from character 6,
// so 5 + 5 = 10 matches the switch's position. The prefix up to 9 ("vesk test") is then joined
// with the text from 16 (" cargo").
Result<std::vector<TopCommandRow>> query_top_commands(sqlite::Connection& db,
                                                      std::optional<std::int64_t> since) {
  WhereClause clause = since_only_clause(since);
  // Grouping by the rewritten text merges runs recorded with and without the switch, and LIMIT
  // keeps the TOP_COMMANDS_LIMIT groups that saved most.
  return collect_rows<TopCommandRow>(
      db,
      fmt::format(
          "SELECT {0} as command, COUNT(*) as cnt, SUM(raw_tokens - compressed_tokens) as saved, COALESCE(100.0 * SUM(raw_tokens - compressed_tokens) / NULLIF(SUM(raw_tokens), 0), 0.0) as avg_pct, "
          "AVG(duration_ms) as avg_dur FROM token_savings {1} GROUP BY command ORDER BY saved "
          "DESC LIMIT {2}",
          COMMAND_WITHOUT_RUN_SWITCH, clause.text, TOP_COMMANDS_LIMIT),
      clause);
}

Result<std::uint64_t> query_command_count(sqlite::Connection& db, std::optional<std::int64_t> since) {
  WhereClause clause = since_only_clause(since);
  // Counts distinct values of the same rewritten expression, so the total matches the groups
  // query_top_commands ranks.
  auto row = single_row(
      db, fmt::format("SELECT COUNT(DISTINCT {0}) FROM token_savings {1}", COMMAND_WITHOUT_RUN_SWITCH, clause.text),
      clause);
  if (!row) return std::unexpected(std::move(row.error()));
  return read_count(*row, 0, "commands");
}

// Covers the whole history with no cut-off, and reads its three columns inline because
// MeasuredReduction has no map_breakdown_row mapper.
Result<std::vector<MeasuredReduction>> query_measured_reductions(sqlite::Connection& db) {
  auto statement = db.prepare(
      "SELECT command_type, COALESCE(SUM(raw_tokens), 0), COALESCE(SUM(raw_tokens - compressed_tokens), 0) "
      "FROM token_savings GROUP BY command_type");
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<MeasuredReduction> rows;
  while (true) {
    auto has_row = statement->step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return rows;
    MeasuredReduction row;
    VESK_READ(row.command_type, read_text(*statement, 0, "command_type"));
    VESK_READ(row.raw_tokens, read_count(*statement, 1, "raw_tokens"));
    VESK_READ(row.tokens_saved, read_saved(*statement, 2, "tokens_saved"));
    rows.push_back(std::move(row));
  }
}

Result<TierShares> query_tier_counts(sqlite::Connection& db, std::optional<std::int64_t> since) {
  // Only rows with a parse tier take part, so the shares are of those rows, not of all runs.
  WhereClause clause = since_where_clause(since, "parse_tier IS NOT NULL");
  auto row = single_row(
      db,
      fmt::format(
          "SELECT COALESCE(SUM(CASE WHEN parse_tier = 'full' THEN 1 ELSE 0 END), 0), "
          "COALESCE(SUM(CASE WHEN parse_tier = 'degraded' THEN 1 ELSE 0 END), 0), "
          "COALESCE(SUM(CASE WHEN parse_tier = 'passthrough' THEN 1 ELSE 0 END), 0), COUNT(*) "
          "FROM token_savings {}",
          clause.text),
      clause);
  if (!row) return std::unexpected(std::move(row.error()));
  std::array<std::uint64_t, 4> counts{};
  constexpr std::array<std::string_view, 4> fields = {"full", "degraded", "passthrough", "total"};
  // Each VESK_READ returns from the function on the first unreadable count.
  for (int i = 0; i < 4; ++i) VESK_READ(counts[i], read_count(*row, i, fields[i]));
  // With no tiered rows the divisor is 1, so every share is 0 rather than the result of a division
  // by zero. With full 3, degraded 1 and total 4, the shares are 75, 25 and 0. A tier other than
  // the three named counts in the total but in no share.
  double divisor = counts[3] > 0 ? static_cast<double>(counts[3]) : 1.0;
  return TierShares{static_cast<double>(counts[0]) / divisor * 100.0,
                    static_cast<double>(counts[1]) / divisor * 100.0,
                    static_cast<double>(counts[2]) / divisor * 100.0};
}

#undef VESK_READ

}  // namespace vesk
