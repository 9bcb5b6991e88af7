/*
 * Runs vesk stats through run_vesk against a store filled with known rows, then checks the
 * dashboard, the JSON report, time windows, clearing, help and error exits. insert() writes rows
 * straight into token_savings with timestamps counted back from FIXED_NOW, and stats() passes
 * VESK_NOW set to that same instant, so every row's age is exact. sample_ holds three rows of
 * different categories, tiers and ages, and most tests start from it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analytics/store.hpp"
#include "analytics_test_support.hpp"
#include "output/display_width.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::with_env;

// One token_savings row as the tests give it; an absent mode, language or tier is stored as NULL.
struct Row {
  // Seconds before FIXED_NOW; the stored timestamp is FIXED_NOW minus this value.
  std::int64_t age_seconds;
  std::string type;
  std::string cmd;
  std::int64_t raw, compressed;
  double pct;
  std::int64_t duration_ms;
  std::optional<std::string> mode, language, tier;
};

class StatsCli : public testing::AnalyticsStoreTest {
 protected:
  // A single prepared statement serves every row: reset() before each row lets it run again, and
  // each bind replaces the previous row's value. project_path is fixed at '/p'.
  void insert(const std::vector<Row>& rows) {
    auto db = open_analytics_db();
    ASSERT_TRUE(db) << db.error().chain_text();
    auto statement = db->prepare(
        "INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
        "compressed_tokens, savings_pct, duration_ms, project_path, mode, language, parse_tier) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '/p', ?8, ?9, ?10)");
    ASSERT_TRUE(statement);
    for (const Row& row : rows) {
      statement->reset();
      ASSERT_TRUE(statement->bind(1, testing::FIXED_NOW - row.age_seconds));
      ASSERT_TRUE(statement->bind(2, std::string_view(row.type)));
      ASSERT_TRUE(statement->bind(3, std::string_view(row.cmd)));
      ASSERT_TRUE(statement->bind(4, row.raw));
      ASSERT_TRUE(statement->bind(5, row.compressed));
      ASSERT_TRUE(statement->bind(6, row.pct));
      ASSERT_TRUE(statement->bind(7, row.duration_ms));
      ASSERT_TRUE(statement->bind(8, row.mode));
      ASSERT_TRUE(statement->bind(9, row.language));
      ASSERT_TRUE(statement->bind(10, row.tier));
      ASSERT_TRUE(statement->execute());
    }
  }

  // Prepends the subcommand and adds the store path and the fixed clock to whatever environment is
  // given, so callers pass only the stats arguments and any extra variables.
  testing::RunResult stats(std::vector<std::string> args,
                           std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), "stats");
    env.emplace_back("VESK_ANALYTICS_DB", db_path_);
    env.emplace_back("VESK_NOW", testing::FIXED_NOW_TEXT);
    return run_vesk(args, with_env(env));
  }

  static constexpr std::int64_t DAY = 86400;
  // Ages of 100 s and 200 s fall inside any one-day window, and 3 days puts the lint row outside
  // --since 2d but inside --since 4d. The lint command is long and holds non-ASCII text to
  // exercise cutting and alignment.
  const std::vector<Row> sample_ = {
      {100, "git", "vesk git status", 2000, 300, 85.0, 412, std::nullopt, std::nullopt, "full"},
      {200, "file", "vesk src/main.rs", 1000, 250, 75.0, 3, "structure", "rust", "full"},
      {3 * DAY, "lint", "vesk lint eslint — café 日本語 naïve long command", 500, 400, 20.0, 1530,
       std::nullopt, std::nullopt, "degraded"},
  };
};

// For sample_, raw is 2000+1000+500 = 3,500 and compressed is 950, so saved is 2,550 and 2550/3500
// gives 72.9%. Two of three rows are full, giving 66.7%. Cost is saved tokens over a million times
// the price: at $3 that is $0.00765, shown as $0.01, and at $15 it is $0.03825, shown as $0.04.
// The long command is cut with an ellipsis, and the columns after it still line up by display
// width.
constexpr std::string_view EXPECTED_DASHBOARD =
    "══════════════════════════════════════════════════════════════════════════════\n"
    "  vesk Token Analytics (all time)\n"
    "══════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "── Summary ─────────────────────────────────────────────────────────────\n"
    "\n"
    "  Invocations:  3\n"
    "  Raw tokens:   3,500\n"
    "  Tokens saved: 2,550 ( 72.9%)\n"
    "\n"
    "  [████████████████████████████████████░░░░░░░░░░░░░░]   72.9%\n"
    "\n"
    "── By Category ─────────────────────────────────────────────────────────\n"
    "\n"
    "  CATEGORY          CALLS     SAVED  REDUCTION  AVG TIME\n"
    "  Git output            1      1.7K      85.0%     412ms  [██████████████░░]\n"
    "  Source files          1       750      75.0%       3ms  [████████████░░░░]\n"
    "  Lint output           1       100      20.0%      1.5s  [███░░░░░░░░░░░░░]\n"
    "\n"
    "── By Language ─────────────────────────────────────────────────────────\n"
    "\n"
    "  LANGUAGE          FILES     SAVED  REDUCTION\n"
    "  rust                  1       750      75.0%  [████████████░░░░]\n"
    "\n"
    "── By Mode ─────────────────────────────────────────────────────────────\n"
    "\n"
    "  MODE              FILES     SAVED  REDUCTION\n"
    "  structure             1       750      75.0%  [████████████░░░░]\n"
    "\n"
    "── By Command ──────────────────────────────────────────────────────────\n"
    "\n"
    "  COMMAND                           CALLS     SAVED  REDUCTION  AVG TIME\n"
    "  vesk git status                       1      1.7K      85.0%     412ms  [██████████████░░]\n"
    "  vesk src/main.rs                      1       750      75.0%       3ms  [████████████░░░░]\n"
    "  vesk lint eslint — café 日本語...        1       100      20.0%      1.5s  [███░░░░░░░░░░░░░]\n"
    "\n"
    "── Parse Quality ───────────────────────────────────────────────────────\n"
    "\n"
    "  Full:        66.7%\n"
    "  Degraded:    33.3%\n"
    "  Passthrough: 0.0%\n"
    "\n"
    "── Cost Estimates ──────────────────────────────────────────────────────\n"
    "\n"
    "  Economy    $ 1.00/MTok    $0.00 saved\n"
    "  Standard   $ 3.00/MTok    $0.01 saved\n"
    "  Premium    $15.00/MTok    $0.04 saved\n"
    "  Custom     $ 0.00/MTok    $0.00 saved\n"
    "\n";

TEST_F(StatsCli, DashboardIsExactAndAlignedByColumns) {
  insert(sample_);
  // The custom price of 0 fixes the Custom line of the cost table at $0.00.
  auto result = stats({"--verbose"}, {{"VESK_INPUT_COST_PER_MTOK", "0"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, EXPECTED_DASHBOARD);
  EXPECT_EQ(result.err, "");
}

TEST_F(StatsCli, ColourOnlyWhenAllowed) {
  insert(sample_);
  // Output going to a pipe carries no escape codes by default.
  EXPECT_EQ(stats({}).out.find('\x1b'), std::string::npos);  // not a terminal
  auto forced = stats({}, {{"CLICOLOR_FORCE", "1"}});
  EXPECT_NE(forced.out.find("\x1b[1m  vesk Token Analytics (all time)\x1b[0m"), std::string::npos);
  EXPECT_NE(forced.out.find("Tokens saved: \x1b[32m2,550\x1b[0m (\x1b[32m 72.9%\x1b[0m)"),
            std::string::npos);
  // NO_COLOR overrides CLICOLOR_FORCE.
  EXPECT_EQ(stats({}, {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}).out.find('\x1b'),
            std::string::npos);
}

TEST_F(StatsCli, EmptyStoreAndCutOffs) {
  const std::string empty =
      "No analytics data found.\n\nRun vesk commands to start collecting token savings "
      "data.\nExample: vesk src/main.rs\n";
  // With no rows at all, the message is the same with or without a window.
  EXPECT_EQ(stats({}).out, empty);
  EXPECT_EQ(stats({"--since", "2d"}).out, empty);
  // The store now holds only the 3-day-old row, so windows of 2 days and 0 days are empty while
  // the store is not, and the message counts that earlier run.
  insert({sample_[2]});
  // Data outside the window is no empty store.
  const std::string outside =
      "No analytics data in the last {}.\n\n1 run was recorded before it; `vesk stats` without --since shows them.\n";
  EXPECT_EQ(stats({"--since", "2d"}).out, fmt::format(fmt::runtime(outside), "2d"));
  EXPECT_EQ(stats({"--since", "0d"}).out, fmt::format(fmt::runtime(outside), "0d"));
  auto recent = stats({"--since", "4d"});
  EXPECT_NE(recent.out.find("vesk Token Analytics (last 4d)"), std::string::npos);
  // A --since with no value after it reads as no window, so the JSON counts the one row.
  auto all_time = stats({"--format", "json", "--since"});  // a trailing --since means all time
  EXPECT_EQ(nlohmann::json::parse(all_time.out)["summary"]["invocations"], 1);
  // A --since value vesk cannot read is a usage error, as for discover and learn.
  auto bad = stats({"--since="});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "Error: invalid duration format: '' (expected Nd, Nh, or Nw) (see 'vesk stats --help')\n");
  auto typo = stats({"--since", "7x"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_EQ(typo.err, "Error: invalid duration format: '7x' (expected Nd, Nh, or Nw) (see 'vesk stats --help')\n");
  EXPECT_EQ(typo.out, "");
}

TEST_F(StatsCli, JsonReportReadsBackFieldByField) {
  insert(sample_);
  // Raw 1,234,577 against 10 compressed saves exactly 1,234,567, so the total is 2,550 + 1,234,567
  // = 1,237,117. At the Standard price of $3 per MTok that is $3.711351, which the report gives as
  // 3.71.
  insert({{2 * DAY, "git", "vesk git status", 1'234'567 + 10, 10, 50.0, 10, std::nullopt,
           std::nullopt, std::nullopt}});
  auto result = stats({"--format=json"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto report = nlohmann::json::parse(result.out);
  std::vector<std::string> keys;
  // An nlohmann::json object keeps its keys sorted by default, so this list checks the full set of
  // keys in alphabetical order.
  for (auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"by_command", "by_language", "by_mode",
                                            "by_original_cmd", "by_original_cmd_omitted", "cost_estimate",
                                            "daily", "summary", "tier_distribution"}));
  EXPECT_EQ(report["by_original_cmd_omitted"], 0);
  EXPECT_EQ(report["summary"]["invocations"], 4);
  EXPECT_EQ(report["summary"]["tokens_saved"], 2550 + 1'234'567);
  EXPECT_EQ(report["by_command"][0]["type"], "git");
  EXPECT_EQ(report["by_command"][0]["invocations"], 2);
  EXPECT_EQ(report["by_original_cmd"][2]["original_cmd"], sample_[2].cmd);  // never shortened
  EXPECT_EQ(report["by_language"][0]["language"], "rust");
  // The rows 100 s and 200 s old share a date and the others fall 2 and 3 days back, giving three
  // dates listed newest first.
  EXPECT_EQ(report["daily"].size(), 3u);
  EXPECT_GT(report["daily"][0]["date"].get<std::string>(),
            report["daily"][1]["date"].get<std::string>());
  // The row with no tier is left out: two full rows out of three tiered rows is 66.67%, not two
  // out of four.
  EXPECT_DOUBLE_EQ(report["tier_distribution"]["full_pct"], 200.0 / 3.0);
  EXPECT_EQ(report["cost_estimate"]["tier"], "Standard");
  EXPECT_DOUBLE_EQ(report["cost_estimate"]["estimated_savings_usd"], 3.71);
  // The default price is written as 3.0, keeping its decimal point in the JSON text.
  EXPECT_NE(result.out.find("\"input_cost_per_mtok\": 3.0,"), std::string::npos);
  auto custom = nlohmann::json::parse(stats({"--format", "json"}, {{"VESK_INPUT_COST_PER_MTOK", "0"}}).out);
  EXPECT_EQ(custom["cost_estimate"]["tier"], "Custom");
  EXPECT_EQ(custom["cost_estimate"]["estimated_savings_usd"], 0.0);
}

// A capped list says how many rows it leaves out, in the dashboard as in JSON.
TEST_F(StatsCli, TheCappedCommandListSaysHowManyItLeavesOut) {
  std::vector<Row> rows;
  for (int i = 1; i <= 35; ++i) {
    // Command i saves i tokens (raw 100 + i against 100), so the 15 largest, numbers 21 to 35, are
    // listed and 1 to 20 are left out.
    rows.push_back({10, "git", fmt::format("vesk git log -n {}", i), 100 + i, 100, 1.0, 1, std::nullopt,
                    std::nullopt, std::nullopt});
  }
  insert(rows);
  auto text = stats({});
  EXPECT_NE(text.out.find("vesk git log -n 21 "), std::string::npos);
  EXPECT_EQ(text.out.find("vesk git log -n 20 "), std::string::npos);
  EXPECT_NE(text.out.find("  ... 20 more commands not shown (15 of 35)\n"), std::string::npos) << text.out;
  auto report = nlohmann::json::parse(stats({"--json"}).out);
  EXPECT_EQ(report["by_original_cmd"].size(), 15u);
  EXPECT_EQ(report["by_original_cmd_omitted"], 20);
  // Within a window, the count is of the window's commands.
  insert({{3 * DAY, "git", "vesk git show", 5000, 10, 99.0, 1, std::nullopt, std::nullopt, std::nullopt}});
  EXPECT_EQ(nlohmann::json::parse(stats({"--json", "--since", "1d"}).out)["by_original_cmd_omitted"], 20);
  EXPECT_EQ(nlohmann::json::parse(stats({"--json"}).out)["by_original_cmd_omitted"], 21);
}

// Folder and glob reads are counted in By Language by their files, in a group of their own.
TEST_F(StatsCli, ByLanguageCountsFolderAndGlobReads) {
  insert(sample_);
  // A multi-file read has no language, so its 22 files count under folder/glob, which outnumbers
  // rust's single file and comes first.
  insert({{10, "file", "vesk [multi: 22 files]", 9000, 1000, 88.9, 0, "structure", std::nullopt, "full"}});
  auto text = stats({});
  EXPECT_NE(text.out.find("  folder/glob          22"), std::string::npos) << text.out;
  auto report = nlohmann::json::parse(stats({"--json"}).out);
  EXPECT_EQ(report["by_language"][0]["language"], "folder/glob");
  EXPECT_EQ(report["by_language"][0]["files"], 22);
}

TEST_F(StatsCli, GrowthRowsStayAndShowAsGrowthAndClearDeletesAll) {
  // Output grew from 100 to 160 tokens, so saved is 100 - 160 = -60 and the reduction is -60%;
  // every view keeps the negative value.
  insert({{10, "git", "vesk git diff", 100, 160, -60.0, 1, std::nullopt, std::nullopt, std::nullopt}});
  auto report = nlohmann::json::parse(stats({"--format", "json"}).out);
  EXPECT_EQ(report["summary"]["tokens_saved"], -60);
  EXPECT_DOUBLE_EQ(report["summary"]["weighted_savings_pct"], -60.0);
  EXPECT_EQ(report["by_command"][0]["tokens_saved"], -60);
  EXPECT_EQ(report["by_original_cmd"][0]["tokens_saved"], -60);
  EXPECT_EQ(report["daily"][0]["tokens_saved"], -60);
  auto dashboard = stats({});
  EXPECT_EQ(dashboard.err, "");
  EXPECT_NE(dashboard.out.find("  Tokens saved: -60 (-60.0%)\n"), std::string::npos) << dashboard.out;
  EXPECT_NE(dashboard.out.find("     -60     -60.0%"), std::string::npos) << dashboard.out;
  EXPECT_EQ(testing::sqlite3_cli(db_path_, "SELECT COUNT(*) FROM token_savings"), "1\n");
  // Clearing is all or nothing: a window with it is refused before anything is deleted.
  for (std::vector<std::string> args : {std::vector<std::string>{"--clear", "--since", "1d"},
                                        {"--since=7d", "--clear"}, {"--clear", "--since"}}) {
    auto refused = stats(args);
    EXPECT_EQ(refused.status, 2) << args[0];
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: --clear deletes all analytics data and cannot be combined with --since (see 'vesk stats --help')\n");
  }
  EXPECT_EQ(testing::sqlite3_cli(db_path_, "SELECT COUNT(*) FROM token_savings"), "1\n");
  auto cleared = stats({"--clear"});
  EXPECT_EQ(cleared.out, "Analytics data cleared.\n");
  EXPECT_EQ(testing::sqlite3_cli(db_path_, "SELECT COUNT(*) FROM token_savings"), "0\n");
}

// A large run counts for what it saved: the reduction is total saved over total raw, never an
// average of percentages that a tiny run's growth can turn negative.
TEST_F(StatsCli, ReductionIsWeightedAndColumnsHoldForAnyValue) {
  // For lint, raw is 1,010 and compressed is 350, so it saves 660, a weighted 65.3%, whereas the
  // mean of its two percentages would be -412.5%. Git saves 10 - 35 = -25. Test saves 2 - 30,000 =
  // -29,998, shown as -30.0K, with its percentage shown capped as <-999%.
  insert({{10, "lint", "vesk lint eslint .", 1000, 250, 75.0, 5, std::nullopt, std::nullopt, std::nullopt},
          {20, "lint", "vesk lint eslint .", 10, 100, -900.0, 5, std::nullopt, std::nullopt, std::nullopt},
          {30, "git", "vesk git diff", 10, 35, -250.0, 5, std::nullopt, std::nullopt, std::nullopt},
          {40, "test", "vesk test cargo", 2, 30000, -1499900.0, 5, std::nullopt, std::nullopt, std::nullopt}});
  auto report = nlohmann::json::parse(stats({"--format", "json"}).out);
  EXPECT_NEAR(report["by_command"][0]["avg_savings_pct"].get<double>(), 100.0 * 660 / 1010, 1e-9);
  EXPECT_NEAR(report["by_original_cmd"][0]["avg_savings_pct"].get<double>(), 100.0 * 660 / 1010, 1e-9);
  EXPECT_NEAR(report["daily"][0]["avg_savings_pct"].get<double>(),
              report["summary"]["weighted_savings_pct"].get<double>(), 1e-9);
  auto dashboard = stats({});
  EXPECT_NE(dashboard.out.find("  Lint output           2       660      65.3%"), std::string::npos) << dashboard.out;
  EXPECT_NE(dashboard.out.find("  Git output            1       -25    -250.0%"), std::string::npos) << dashboard.out;
  EXPECT_NE(dashboard.out.find("  Test output           1    -30.0K     <-999%"), std::string::npos) << dashboard.out;
  EXPECT_EQ(dashboard.out.find("$-0.00"), std::string::npos);
  // Every row of the category table puts its bar in the same column, whatever its values.
  std::istringstream lines(dashboard.out);
  std::set<std::size_t> bar_columns;
  // Each category row is picked out by " output " in its label. The width of the text before its
  // bar is measured with display_width, so rows compare by columns, not bytes, and a single
  // distinct width means every bar lines up.
  for (std::string line; std::getline(lines, line);) {
    std::size_t bar = line.find("  [");
    if (bar != std::string::npos && line.find(" output ") != std::string::npos) {
      bar_columns.insert(display_width(line.substr(0, bar)));
    }
  }
  EXPECT_EQ(bar_columns.size(), 1u) << dashboard.out;
}

TEST_F(StatsCli, HelpCostAndBrokenStores) {
  // -h wins over the stray word and --cost: help is printed and the exit status is 0.
  auto help = stats({"x", "--cost", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk stats\n\n  Show token analytics dashboard.\n"));
  EXPECT_EQ(help.err, "");
  EXPECT_FALSE(std::filesystem::exists(db_path_));  // help opens no store
  // Repeating --cost still prints the deprecation notice only once.
  auto cost = stats({"--cost", "--cost"});
  EXPECT_EQ(cost.err, "vesk: --cost is deprecated; cost estimates are now always shown\n");
  EXPECT_EQ(cost.status, 0);

  // The store and its WAL and shared-memory side files are removed, so the garbage written below
  // is the whole database.
  for (std::string suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_path_ + suffix);
  const std::string garbage(4096, 'x');
  testing::write_file(db_path_, garbage);
  auto corrupt = stats({});
  // A file that is not a database makes stats exit with status 1 and an error, and the file's
  // bytes are left unchanged.
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_TRUE(corrupt.err.starts_with("Error: ")) << corrupt.err;
  EXPECT_EQ(testing::slurp(db_path_), garbage);  // left as it was
}

// A row recorded before the masker knew a form is shown masked all the same.
TEST_F(StatsCli, ACommandAnOlderMaskerLetThroughIsShownMasked) {
  // The recorded command carries a value after -p; both the dashboard and the JSON show it as ***
  // even though the stored row holds it in full.
  insert({{10, "infra", "cqlsh -p 4bD%U-aMw3Kx", 100, 10, 90.0, 1, std::nullopt, std::nullopt, std::nullopt}});
  const testing::RunResult dashboard = stats({});
  const testing::RunResult report = stats({"--json"});
  EXPECT_NE(dashboard.out.find("cqlsh -p ***"), std::string::npos) << dashboard.out;
  EXPECT_EQ(nlohmann::json::parse(report.out)["by_original_cmd"][0]["original_cmd"], "cqlsh -p ***");
}

}  // namespace
}  // namespace vesk
