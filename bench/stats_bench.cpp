// `vesk stats` over a store of 1,000,000 rows spread over 90 days, against the sqlite3
// command-line program running the same queries on the same store (goal: ratio at most 1.5).
// Usage: vesk_stats_bench [ROWS] [RUNS]
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "analytics/store.hpp"
#include "process_timing.hpp"

namespace {

// The dashboard's queries with --verbose and no cut-off, as the sqlite3 program runs them.
constexpr std::string_view DASHBOARD_QUERIES =
    "SELECT COUNT(*), COALESCE(SUM(raw_tokens), 0), COALESCE(SUM(compressed_tokens), 0), "
    "COALESCE(AVG(savings_pct), 0) FROM token_savings;"
    "SELECT command_type, COUNT(*), COALESCE(SUM(CASE WHEN raw_tokens > compressed_tokens THEN "
    "raw_tokens - compressed_tokens ELSE 0 END), 0), COALESCE(AVG(savings_pct), 0), "
    "COALESCE(AVG(duration_ms), 0.0) FROM token_savings GROUP BY command_type ORDER BY "
    "SUM(CASE WHEN raw_tokens > compressed_tokens THEN raw_tokens - compressed_tokens ELSE 0 "
    "END) DESC;"
    "SELECT language, COUNT(*), COALESCE(SUM(CASE WHEN raw_tokens > compressed_tokens THEN "
    "raw_tokens - compressed_tokens ELSE 0 END), 0), COALESCE(AVG(savings_pct), 0) FROM "
    "token_savings WHERE language IS NOT NULL GROUP BY language ORDER BY SUM(CASE WHEN "
    "raw_tokens > compressed_tokens THEN raw_tokens - compressed_tokens ELSE 0 END) DESC;"
    "SELECT mode, COUNT(*), COALESCE(SUM(CASE WHEN raw_tokens > compressed_tokens THEN "
    "raw_tokens - compressed_tokens ELSE 0 END), 0), COALESCE(AVG(savings_pct), 0) FROM "
    "token_savings WHERE mode IS NOT NULL GROUP BY mode ORDER BY SUM(CASE WHEN raw_tokens > "
    "compressed_tokens THEN raw_tokens - compressed_tokens ELSE 0 END) DESC;"
    "SELECT original_cmd, COUNT(*) as cnt, SUM(CASE WHEN raw_tokens > compressed_tokens THEN "
    "raw_tokens - compressed_tokens ELSE 0 END) as saved, AVG(savings_pct) as avg_pct, "
    "AVG(duration_ms) as avg_dur FROM token_savings GROUP BY original_cmd ORDER BY saved DESC "
    "LIMIT 15;"
    "SELECT COALESCE(SUM(CASE WHEN parse_tier = 'full' THEN 1 ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN parse_tier = 'degraded' THEN 1 ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN parse_tier = 'passthrough' THEN 1 ELSE 0 END), 0), COUNT(*) FROM "
    "token_savings WHERE parse_tier IS NOT NULL;";

// Rows over 90 days: nine categories, 400 distinct commands, modes and languages on file rows.
std::string fill_statement(long rows) {
  // A recursive CTE counts i from 0 to rows - 1, and row i is stamped i * 7776000 / rows seconds
  // before now: with 1,000,000 rows, i = 500000 lands 3888000 seconds back, half of the 90 days.
  // raw_tokens (1000 to 5999) always exceeds compressed_tokens (200 to 899), so every row saves
  // tokens. Only rows with i % 9 = 0 get a mode and a language, so those two groupings see one row
  // in nine. With rows = 1 the recursion stops at once and a single row is written.
  return fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < {0}) "
      "INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
      "compressed_tokens, savings_pct, duration_ms, project_path, mode, language, parse_tier) "
      "SELECT strftime('%s','now') - (i * 7776000 / {0}), "
      "(CASE i % 9 WHEN 0 THEN 'file' WHEN 1 THEN 'git' WHEN 2 THEN 'test' WHEN 3 THEN 'build' "
      "WHEN 4 THEN 'lint' WHEN 5 THEN 'pkg' WHEN 6 THEN 'infra' WHEN 7 THEN 'fileops' ELSE 'log' "
      "END), 'vesk command ' || (i % 400), 1000 + i % 5000, 200 + i % 700, "
      "100.0 * (800 + i % 4300) / (1000 + i % 5000), i % 900, '/bench', "
      "(CASE WHEN i % 9 = 0 THEN 'structure' END), (CASE WHEN i % 9 = 0 THEN 'rust' END), "
      "(CASE i % 3 WHEN 0 THEN 'full' WHEN 1 THEN 'degraded' ELSE 'passthrough' END) FROM n;",
      rows);
}

}  // namespace

int main(int argc, char** argv) {
  // atol and atoi give 0 on text that is not a number, and the max turns that, or anything
  // negative, into 1.
  long rows = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1'000'000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

  std::string scratch =
      (std::filesystem::temp_directory_path() / "vesk-stats-bench-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place in the string's own buffer, so scratch then names the
  // folder it created.
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  std::string db_path = scratch + "/analytics.db";
  ::setenv("VESK_ANALYTICS_DB", db_path.c_str(), 1);
  {
    // The handle goes out of scope at the end of this block, before either program runs against
    // the file.
    auto db = vesk::open_analytics_db();
    if (!db || !db->execute_batch(fill_statement(rows))) {
      fmt::print(stderr, "could not fill the store\n");
      return 1;
    }
  }
  fmt::print("store: {} rows over 90 days\n", rows);

  // The vesk run uses the same store, named through VESK_ANALYTICS_DB, which this process set in
  // its environment.
  std::string vesk = VESK_BINARY;
  auto times = vesk::bench::compare_commands({vesk, "stats", "--verbose"},
                                             {"sqlite3", db_path, std::string(DASHBOARD_QUERIES)},
                                             runs);
  // The fields end in _us, and dividing by 1000 prints them as milliseconds.
  fmt::print("vesk stats --verbose {:.1f} ms, sqlite3 with the same queries {:.1f} ms "
             "(medians of {}), ratio {:.3f}; goal: at most 1.5\n",
             times.first_us / 1000, times.second_us / 1000, runs, times.ratio());

  // The error_code overload keeps a failed clean-up from throwing; the exit status stays 0 either
  // way.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
