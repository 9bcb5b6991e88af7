/*
 * Checks the analytics queries against a real store: the WHERE-clause builders, each breakdown
 * over a fixed sample with and without a timestamp cut-off, the grouping of folder reads and of a
 * --run switch, the top-commands limit, tier percentages, and strict column mapping that fails a
 * whole query on one bad row. BreakdownQueries opens the store in SetUp on top of
 * AnalyticsStoreTest, and each test then inserts its rows by hand through add.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "analytics/queries.hpp"
#include "analytics/store.hpp"
#include "analytics_test_support.hpp"

namespace vesk {
namespace {

// The cut-off is bound as ?1 rather than written into the text, and a negative one is kept as
// given; with no cut-off, since_only_clause gives empty text, so nothing is added to the query.
TEST(SinceWhereClause, JoinsTheCutOffWithTheCondition) {
  WhereClause with_cutoff = since_where_clause(1700000000, "mode IS NOT NULL");
  EXPECT_EQ(with_cutoff.text, "WHERE timestamp >= ?1 AND mode IS NOT NULL");
  EXPECT_EQ(with_cutoff.params, std::vector<std::int64_t>{1700000000});
  WhereClause without = since_where_clause(std::nullopt, "mode IS NOT NULL");
  EXPECT_EQ(without.text, "WHERE mode IS NOT NULL");
  EXPECT_TRUE(without.params.empty());
  EXPECT_EQ(since_only_clause(-5).text, "WHERE timestamp >= ?1");
  EXPECT_EQ(since_only_clause(-5).params, std::vector<std::int64_t>{-5});
  EXPECT_EQ(since_only_clause(std::nullopt).text, "");
  EXPECT_TRUE(since_only_clause(std::nullopt).params.empty());
}

class BreakdownQueries : public testing::AnalyticsStoreTest {
 protected:
  void SetUp() override {
    // The store is opened only after the base fixture's SetUp; a failed open ends the test with
    // the error chain shown.
    AnalyticsStoreTest::SetUp();
    auto opened = open_analytics_db();
    ASSERT_TRUE(opened) << opened.error().chain_text();
    db_.emplace(std::move(*opened));
  }

  // One token_savings row; a null mode, language or tier is stored as SQL NULL.
  struct Row {
    std::int64_t timestamp;
    const char* type;
    const char* cmd;
    std::int64_t raw, compressed;
    double pct;
    std::int64_t duration;
    const char* mode;
    const char* language;
    const char* tier;
  };
  void add(const Row& r) {
    // A null pointer becomes the literal NULL and any other text is wrapped in single quotes;
    // project_path is '/p' for every row added here.
    auto quoted = [](const char* text) {
      return text ? fmt::format("'{}'", text) : std::string("NULL");
    };
    ASSERT_TRUE(db_->execute(
        fmt::format("INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
                    "compressed_tokens, "
                    "savings_pct, duration_ms, project_path, mode, language, parse_tier) VALUES "
                    "({}, '{}', '{}', {}, {}, {}, {}, '/p', {}, {}, {})",
                    r.timestamp, r.type, r.cmd, r.raw, r.compressed, r.pct, r.duration,
                    quoted(r.mode), quoted(r.language), quoted(r.tier))));
  }
  // Old rows at 1000, recent ones at 2000.
  void add_sample() {
    // Sample sums: raw 100+50+10+30+10+5 = 205, compressed 20+40+5+10+20+9 = 104, so 101 saved.
    add({1000, "file", "vesk a.rs", 100, 20, 80, 0, "structure", "rust", "full"});
    add({2000, "file", "vesk b.py", 50, 40, 20, 0, "signatures", "python", "full"});
    add({2000, "file", "vesk c.py", 10, 5, 50, 0, "structure", "python", nullptr});
    add({1000, "git", "vesk git status", 30, 10, 66, 100, nullptr, nullptr, "full"});
    // This row grew from 10 to 20 tokens, the negative saving the tests expect.
    add({2000, "git", "vesk git status", 10, 20, 0, 301, nullptr, nullptr, "degraded"});
    add({2000, "lint", "vesk lint ruff", 5, 9, 0, 7, nullptr, nullptr, nullptr});
  }

  std::optional<sqlite::Connection> db_;
};

TEST_F(BreakdownQueries, EmptyStoreGivesZerosAndNoRows) {
  auto totals = query_savings_totals(*db_, std::nullopt);
  ASSERT_TRUE(totals) << totals.error().chain_text();
  EXPECT_EQ(totals->invocations, 0u);
  EXPECT_EQ(totals->raw_tokens, 0u);
  EXPECT_EQ(totals->compressed_tokens, 0u);
  EXPECT_EQ(totals->tokens_saved, 0);
  EXPECT_EQ(totals->avg_savings_pct, 0.0);
  EXPECT_TRUE(query_savings_by_command_type(*db_, std::nullopt)->empty());
  EXPECT_TRUE(query_savings_by_mode(*db_, std::nullopt)->empty());
  EXPECT_TRUE(query_savings_by_language(*db_, std::nullopt)->empty());
  EXPECT_TRUE(query_top_commands(*db_, std::nullopt)->empty());
  auto tiers = query_tier_counts(*db_, std::nullopt);
  ASSERT_TRUE(tiers);
  EXPECT_EQ(tiers->full_pct + tiers->degraded_pct + tiers->passthrough_pct, 0.0);
}

TEST_F(BreakdownQueries, BreakdownsOverTheWholeStore) {
  add_sample();
  auto totals = query_savings_totals(*db_, std::nullopt).value();
  EXPECT_EQ(totals.invocations, 6u);
  EXPECT_EQ(totals.raw_tokens, 205u);
  EXPECT_EQ(totals.compressed_tokens, 104u);
  EXPECT_EQ(totals.tokens_saved, 101);
  EXPECT_DOUBLE_EQ(totals.avg_savings_pct, 101.0 * 100 / 205);  // weighted: saved over raw

  // Larger outputs count as negative savings; a category that grew is still listed, last.
  auto by_type = query_savings_by_command_type(*db_, std::nullopt).value();
  // Ordered by tokens saved, largest first: file 95 (80+10+5), git 10 (20-10), lint -4.
  ASSERT_EQ(by_type.size(), 3u);
  EXPECT_EQ(by_type[0].command_type, "file");
  EXPECT_EQ(by_type[0].count, 3u);
  EXPECT_EQ(by_type[0].tokens_saved, 95);
  EXPECT_DOUBLE_EQ(by_type[0].avg_savings_pct, 95.0 * 100 / 160);
  EXPECT_EQ(by_type[1].command_type, "git");
  EXPECT_EQ(by_type[1].tokens_saved, 10);
  // The duration is a plain mean: (100+301)/2 = 200.5.
  EXPECT_DOUBLE_EQ(by_type[1].avg_duration_ms, 200.5);
  EXPECT_EQ(by_type[2].command_type, "lint");
  EXPECT_EQ(by_type[2].tokens_saved, -4);
  EXPECT_DOUBLE_EQ(by_type[2].avg_duration_ms, 7.0);

  // Tool rows have no mode or language and stay out of those breakdowns.
  auto by_mode = query_savings_by_mode(*db_, std::nullopt).value();
  // Only the three file rows have a mode; structure holds a.rs and c.py, saving 80+5 = 85 of 110
  // raw.
  ASSERT_EQ(by_mode.size(), 2u);
  EXPECT_EQ(by_mode[0].label, "structure");
  EXPECT_EQ(by_mode[0].count, 2u);
  EXPECT_EQ(by_mode[0].tokens_saved, 85);
  EXPECT_DOUBLE_EQ(by_mode[0].avg_savings_pct, 85.0 * 100 / 110);
  EXPECT_EQ(by_mode[1].label, "signatures");
  auto by_language = query_savings_by_language(*db_, std::nullopt).value();
  ASSERT_EQ(by_language.size(), 2u);
  // rust saves 80 and python 10+5 = 15, so rust comes first.
  EXPECT_EQ(by_language[0].label, "rust");
  EXPECT_EQ(by_language[1].label, "python");
  EXPECT_EQ(by_language[1].count, 2u);
  EXPECT_EQ(by_language[1].tokens_saved, 15);

  auto top = query_top_commands(*db_, std::nullopt).value();
  // Five commands, since the two git status rows merge into one.
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0].original_cmd, "vesk a.rs");
  // "vesk git status" saved 20 once and grew by 10 once; it ties with "vesk b.py".
  auto status = std::ranges::find(top, std::string("vesk git status"), &TopCommandRow::original_cmd);
  ASSERT_NE(status, top.end());
  EXPECT_EQ(status->count, 2u);
  EXPECT_EQ(status->tokens_saved, 10);
  // Weighted by raw tokens: 10 saved of 40 raw is 25, not the mean of the stored 66 and 0.
  EXPECT_DOUBLE_EQ(status->avg_savings_pct, 25.0);
  EXPECT_DOUBLE_EQ(status->avg_duration_ms, 200.5);
  // The command that grew sorts last, at -4.
  EXPECT_EQ(top[4].original_cmd, "vesk lint ruff");
  EXPECT_EQ(top[4].tokens_saved, -4);

  // 3 full, 1 degraded, 2 without a tier (not counted).
  auto tiers = query_tier_counts(*db_, std::nullopt).value();
  // Percentages divide by the rows that have a tier: 3 full and 1 degraded of 4 give 75 and 25.
  EXPECT_DOUBLE_EQ(tiers.full_pct, 75.0);
  EXPECT_DOUBLE_EQ(tiers.degraded_pct, 25.0);
  EXPECT_DOUBLE_EQ(tiers.passthrough_pct, 0.0);
}

TEST_F(BreakdownQueries, CutOffKeepsRowsAtOrAfterIt) {
  add_sample();
  // The four rows at 2000 pass a cut-off of 2000, since the comparison is >=.
  EXPECT_EQ(query_savings_totals(*db_, 2000)->invocations, 4u);
  // Totals subtract the sums: 75 raw, 74 compressed, though one row grew by 10.
  EXPECT_EQ(query_savings_totals(*db_, 2000)->tokens_saved, 1);
  // From 1001 only b.py (signatures, 10 saved) and c.py (structure, 5 saved) remain, so signatures
  // leads.
  auto by_mode = query_savings_by_mode(*db_, 1001).value();
  ASSERT_EQ(by_mode.size(), 2u);
  EXPECT_EQ(by_mode[0].label, "signatures");
  EXPECT_EQ(by_mode[1].tokens_saved, 5);
  // From 1500 the tiered rows are b.py (full) and the second git status (degraded), one each; c.py
  // and lint have no tier.
  auto tiers = query_tier_counts(*db_, 1500).value();
  EXPECT_DOUBLE_EQ(tiers.full_pct, 50.0);
  EXPECT_DOUBLE_EQ(tiers.degraded_pct, 50.0);

  // Later than every row: as if the store were empty.
  EXPECT_EQ(query_savings_totals(*db_, 2001)->invocations, 0u);
  EXPECT_TRUE(query_savings_by_command_type(*db_, 2001)->empty());
  EXPECT_TRUE(query_savings_by_language(*db_, 2001)->empty());
  EXPECT_TRUE(query_top_commands(*db_, 2001)->empty());
  EXPECT_EQ(query_tier_counts(*db_, 2001)->full_pct, 0.0);
}

// A folder or glob read is one row without a language: its files are counted, by language in a
// group of their own, so By Language leaves no read out and By Mode counts files as it says.
TEST_F(BreakdownQueries, BreakdownsCountTheFilesOfFolderAndGlobReads) {
  add_sample();
  add({2000, "file", "vesk [multi: 22 files]", 900, 100, 88, 0, "structure", nullptr, nullptr});
  add({1000, "file", "vesk [multi: 3 files]", 100, 100, 0, 0, "structure", nullptr, nullptr});
  add({2000, "file", "vesk notes.txt", 100, 100, 0, 0, "structure", nullptr, nullptr});  // no language known
  // The two folder reads count 22+3 = 25 files and save 800+0, so their group leads; notes.txt, a
  // single read without a language, appears in no language group.
  auto by_language = query_savings_by_language(*db_, std::nullopt).value();
  ASSERT_EQ(by_language.size(), 3u);
  EXPECT_EQ(by_language[0].label, FOLDER_READS_LABEL);
  EXPECT_EQ(by_language[0].count, 25u);
  EXPECT_EQ(by_language[0].tokens_saved, 800);
  EXPECT_EQ(by_language[1].label, "rust");
  EXPECT_EQ(by_language[2].count, 2u);
  // From 2000 only the 22-file read and the two python rows remain; a.rs and the 3-file read are
  // at 1000.
  auto recent = query_savings_by_language(*db_, 2000).value();
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].count, 22u);
  // A multi row counts its file number and a single read counts 1, so structure holds a.rs, c.py,
  // 22, 3 and notes.txt.
  auto by_mode = query_savings_by_mode(*db_, std::nullopt).value();
  ASSERT_EQ(by_mode.size(), 2u);
  EXPECT_EQ(by_mode[0].label, "structure");
  EXPECT_EQ(by_mode[0].count, 2u + 22u + 3u + 1u);
}

TEST_F(BreakdownQueries, TopCommandsAreTheFifteenLargestSavers) {
  // cmd i saves i tokens, so cmd 16 leads and cmd 1, the smallest, falls outside the 15 kept.
  for (int i = 1; i <= 16; ++i) {
    add({1000, "git", fmt::format("cmd {}", i).c_str(), 100 + i, 100, 1, 0, nullptr, nullptr,
         "full"});
  }
  auto top = query_top_commands(*db_, std::nullopt).value();
  ASSERT_EQ(top.size(), 15u);
  EXPECT_EQ(top.front().original_cmd, "cmd 16");
  EXPECT_EQ(top.back().original_cmd, "cmd 2");
  // The command count is not capped by the top-commands limit.
  EXPECT_EQ(query_command_count(*db_, std::nullopt).value(), 16u);
}

// "--run" right after the command word says only where the output comes from: such rows,
// recorded before it was left out, count with the same command without it.
TEST_F(BreakdownQueries, TopCommandsCountARunSwitchWithTheCommand) {
  // The first two rows merge into "vesk test cargo" with count 2; "--run" after "--", or as the
  // only word after vesk, stays as written.
  add({1000, "test", "vesk test --run cargo", 100, 10, 90, 0, nullptr, nullptr, "full"});
  add({1000, "test", "vesk test cargo", 100, 10, 90, 0, nullptr, nullptr, "full"});
  add({1000, "file", "vesk file rg -- --run x", 50, 10, 80, 0, nullptr, nullptr, "full"});
  add({1000, "file", "vesk --run", 40, 10, 75, 0, nullptr, nullptr, "full"});
  auto top = query_top_commands(*db_, std::nullopt).value();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].original_cmd, "vesk test cargo");
  EXPECT_EQ(top[0].count, 2u);
  EXPECT_EQ(top[1].original_cmd, "vesk file rg -- --run x");
  EXPECT_EQ(top[2].original_cmd, "vesk --run");
}

// A tier word other than full, degraded or passthrough still counts in the divisor: 1 full of 2
// gives 50, and the partial row adds to no percentage.
TEST_F(BreakdownQueries, UnknownTierWordsCountOnlyInTheDivisor) {
  add({1000, "git", "a", 1, 1, 0, 0, nullptr, nullptr, "full"});
  add({1000, "git", "b", 1, 1, 0, 0, nullptr, nullptr, "partial"});
  auto tiers = query_tier_counts(*db_, std::nullopt).value();
  EXPECT_DOUBLE_EQ(tiers.full_pct, 50.0);
  EXPECT_DOUBLE_EQ(tiers.degraded_pct + tiers.passthrough_pct, 0.0);
}

TEST_F(BreakdownQueries, RowMappersAreStrict) {
  // Each case is one row shaped like a breakdown result: label, count, tokens_saved,
  // avg_savings_pct.
  struct Case {
    const char* select;
    const char* error;  // nullptr: the row maps
    std::int64_t saved = 0;
  };
  // Errors name the column index, its name, the stored type and the expected one; an integer in
  // the real column is accepted, while a negative or fractional count is refused.
  const Case cases[] = {
      {"SELECT 'structure', 3, 12, 40.5", nullptr, 12},
      {"SELECT 'structure', 3, -12, 40", nullptr,
       -12},  // growth stays negative, integer average widens
      {"SELECT NULL, 3, 12, 40.5", "column 0 (label) holds null, expected text"},
      {"SELECT 7, 3, 12, 40.5", "column 0 (label) holds integer, expected text"},
      {"SELECT X'61', 3, 12, 40.5", "column 0 (label) holds blob, expected text"},
      {"SELECT 'structure', -1, 12, 40.5", "column 1 (count) holds negative value -1"},
      {"SELECT 'structure', 2.5, 12, 40.5", "column 1 (count) holds real, expected integer"},
      {"SELECT 'structure', 3, '12', 40.5", "column 2 (tokens_saved) holds text, expected integer"},
      {"SELECT 'structure', 3, 12, NULL", "column 3 (avg_savings_pct) holds null, expected real"},
  };
  for (const Case& c : cases) {
    auto statement = db_->prepare(c.select);
    ASSERT_TRUE(statement);
    // step() returning true means a row is ready for the mapper.
    ASSERT_TRUE(statement->step().value());
    auto row = map_breakdown_row<BreakdownRow>(*statement);
    if (c.error == nullptr) {
      ASSERT_TRUE(row) << c.select << ": " << row.error().chain_text();
      EXPECT_EQ(row->label, "structure");
      EXPECT_EQ(row->count, 3u);
      EXPECT_EQ(row->tokens_saved, c.saved);
    } else {
      ASSERT_FALSE(row) << c.select;
      EXPECT_EQ(row.error().chain_text(), c.error);
    }
  }
  // TopCommandRow and CommandTypeRow both read a fifth column as avg_duration_ms and refuse text
  // there.
  auto statement = db_->prepare("SELECT 'vesk x', 2, 5, 10, 'slow'");
  ASSERT_TRUE(statement && statement->step().value());
  EXPECT_EQ(map_breakdown_row<TopCommandRow>(*statement).error().chain_text(),
            "column 4 (avg_duration_ms) holds text, expected real");
  EXPECT_EQ(map_breakdown_row<CommandTypeRow>(*statement).error().chain_text(),
            "column 4 (avg_duration_ms) holds text, expected real");
}

TEST_F(BreakdownQueries, AnUnreadableRowFailsTheWholeQuery) {
  add_sample();
  // A blob in original_cmd makes query_top_commands fail with the mapper's error instead of
  // skipping the row.
  ASSERT_TRUE(
      db_->execute("INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
                   "compressed_tokens, savings_pct, duration_ms, project_path) "
                   "VALUES (1, 'git', X'00FF', 1, 1, 0, 0, '/')"));
  auto top = query_top_commands(*db_, std::nullopt);
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error().chain_text(), "column 0 (original_cmd) holds blob, expected text");

  // Without the table, the failure comes from preparing the statement.
  ASSERT_TRUE(db_->execute("DROP TABLE token_savings"));
  auto missing = query_savings_totals(*db_, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain_text(),
            "failed to prepare statement: no such table: token_savings");
}

}  // namespace
}  // namespace vesk
