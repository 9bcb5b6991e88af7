#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/sqlite.hpp"

namespace vesk {

struct SavingsTotals {
  std::uint64_t invocations = 0;
  std::uint64_t raw_tokens = 0;
  std::uint64_t compressed_tokens = 0;
  std::int64_t tokens_saved = 0;  // negative when the printed text outgrew the raw text
  double avg_savings_pct = 0;  // weighted: total saved over total raw, in percent
};

struct CommandTypeRow {
  std::string command_type;
  std::uint64_t count = 0;
  std::int64_t tokens_saved = 0;
  double avg_savings_pct = 0;
  double avg_duration_ms = 0;
};

// One group of a breakdown by mode, language or day.
struct BreakdownRow {
  std::string label;
  std::uint64_t count = 0;
  std::int64_t tokens_saved = 0;
  double avg_savings_pct = 0;
};

struct TopCommandRow {
  std::string original_cmd;
  std::uint64_t count = 0;
  std::int64_t tokens_saved = 0;
  double avg_savings_pct = 0;
  double avg_duration_ms = 0;
};

struct TierShares {
  double full_pct = 0;
  double degraded_pct = 0;
  double passthrough_pct = 0;
};

// A WHERE clause and the values of its parameters, bound as ?1, ?2, ...
struct WhereClause {
  std::string text;
  std::vector<std::int64_t> params;
};

// The cut-off condition joined with `extra`, or `extra` alone without a cut-off.
WhereClause since_where_clause(std::optional<std::int64_t> since, std::string_view extra);
// The cut-off condition alone; the empty text without a cut-off.
WhereClause since_only_clause(std::optional<std::int64_t> since);

// Prepares `sql`, binds the clause's parameters in order.
Result<sqlite::Statement> prepare_with_clause(sqlite::Connection& db, std::string_view sql,
                                              const WhereClause& clause);

// Strict reader of one result row into a CommandTypeRow, BreakdownRow or TopCommandRow:
// a column of the wrong type, or a negative count, is an error.
template <class Row>
Result<Row> map_breakdown_row(const sqlite::Statement& row);
template <>
Result<CommandTypeRow> map_breakdown_row<CommandTypeRow>(const sqlite::Statement& row);
template <>
Result<BreakdownRow> map_breakdown_row<BreakdownRow>(const sqlite::Statement& row);
template <>
Result<TopCommandRow> map_breakdown_row<TopCommandRow>(const sqlite::Statement& row);

Result<SavingsTotals> query_savings_totals(sqlite::Connection& db,
                                           std::optional<std::int64_t> since);
Result<std::vector<CommandTypeRow>> query_savings_by_command_type(
    sqlite::Connection& db, std::optional<std::int64_t> since);
Result<std::vector<BreakdownRow>> query_savings_by_mode(sqlite::Connection& db,
                                                        std::optional<std::int64_t> since);
// The label of the files of folder and glob reads, whose rows hold no language.
inline constexpr std::string_view FOLDER_READS_LABEL = "folder/glob";
// By language, counting files; the files of folder and glob reads under FOLDER_READS_LABEL.
Result<std::vector<BreakdownRow>> query_savings_by_language(sqlite::Connection& db,
                                                            std::optional<std::int64_t> since);
// The commands that saved most, at most TOP_COMMANDS_LIMIT of them.
inline constexpr std::size_t TOP_COMMANDS_LIMIT = 15;
Result<std::vector<TopCommandRow>> query_top_commands(sqlite::Connection& db,
                                                      std::optional<std::int64_t> since);
// How many commands `query_top_commands` chooses from.
Result<std::uint64_t> query_command_count(sqlite::Connection& db, std::optional<std::int64_t> since);
// What vesk measured for one command type over the whole history: the raw tokens of its runs
// and the tokens its summaries saved.
struct MeasuredReduction {
  std::string command_type;
  std::uint64_t raw_tokens = 0;
  std::int64_t tokens_saved = 0;
};
Result<std::vector<MeasuredReduction>> query_measured_reductions(sqlite::Connection& db);

Result<TierShares> query_tier_counts(sqlite::Connection& db, std::optional<std::int64_t> since);

}  // namespace vesk
