#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <thread>

#include "analytics/recording.hpp"
#include "analytics/store.hpp"
#include "analytics_test_support.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

using testing::sqlite3_cli;
using namespace std::chrono_literals;

class Recording : public testing::AnalyticsStoreTest {
 protected:
  void TearDown() override {
    join_pending_threads();
    AnalyticsStoreTest::TearDown();
  }
  std::string cli(const std::string& sql) { return sqlite3_cli(db_path_, sql); }
  static std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  }
};

TEST(CommandRow, CountsPercentagesAndDuration) {
  struct Case {
    std::uint64_t raw, output;
    std::chrono::nanoseconds duration;
    std::int64_t compressed;
    float pct;
    std::int64_t duration_ms;
  };
  const Case cases[] = {
      {1000, 250, 0ns, 250, 75.0f, 0},
      {250, 1000, 1ms, 1000, -300.0f, 1},  // larger output: recorded as the growth it is
      {0, 0, 999999ns, 0, 0.0f, 0},        // nothing to divide by
      {0, 40, 0ns, 40, 0.0f, 0},           // growth from nothing: no percentage, the count stays
      {3, 1, 2s + 999999999ns, 1, 66.666672f, 2999},  // computed in float: not 200/3
  };
  for (const Case& c : cases) {
    SavingsRow row = build_command_row(c.raw, c.output, 77, CommandType::Lint, "vesk lint",
                                       c.duration, "/p", std::nullopt);
    EXPECT_EQ(row.raw_tokens, static_cast<std::int64_t>(c.raw));
    EXPECT_EQ(row.compressed_tokens, c.compressed);
    EXPECT_EQ(row.savings_pct, c.pct) << c.raw << " " << c.output;
    EXPECT_EQ(row.duration_ms, c.duration_ms);
    EXPECT_EQ(row.timestamp, 77);
    EXPECT_FALSE(row.mode || row.language || row.parse_tier);
  }
}

TEST_F(Recording, DisabledStartsNoThreadAndWritesNothing) {
  record_command_in_background(false, "raw", "out", "vesk git status", CommandType::Git, 1s,
                               "full");
  EXPECT_EQ(pending_thread_count(), 0u);
  join_pending_threads();
  EXPECT_FALSE(std::filesystem::exists(db_path_));
}

TEST_F(Recording, CommandRowIsCountedAndStoredOnItsOwnThread) {
  // " hello" is one token to any tokenizer that splits on words, and four bytes' worth to a
  // byte estimate: the 4:1 ratio holds either way.
  std::string raw = repeat(" hello", 1000);
  std::string output = repeat(" hello", 250);
  std::uint64_t raw_tokens = count_tokens(raw);
  std::uint64_t output_tokens = count_tokens(output);
  std::int64_t before = unix_now();
  record_command_in_background(true, raw, output, "vesk lint eslint .", CommandType::Lint,
                               2s + 999999999ns, "degraded");
  EXPECT_EQ(pending_thread_count(), 1u);
  join_pending_threads();
  EXPECT_EQ(pending_thread_count(), 0u);
  EXPECT_EQ(cli("SELECT command_type, original_cmd, raw_tokens, compressed_tokens, savings_pct, "
                "duration_ms, "
                "project_path, quote(mode), quote(language), parse_tier, timestamp >= " +
                std::to_string(before) + " FROM token_savings"),
            fmt::format("lint|vesk lint eslint .|{}|{}|75.0|2999|{}|NULL|NULL|degraded|1\n",
                        raw_tokens, output_tokens, std::filesystem::current_path().string()));
}

TEST_F(Recording, ToolRowWithoutTierStoresNull) {
  record_command_in_background(true, "a", "b", "vesk pkg npm", CommandType::Pkg, 0ns, std::nullopt);
  join_pending_threads();
  EXPECT_EQ(cli("SELECT command_type, quote(parse_tier) FROM token_savings"), "pkg|NULL\n");
}

TEST_F(Recording, EveryRecordIsJoinedBeforeTheFlushReturns) {
  SavingsRow row;
  row.timestamp = unix_now();
  row.original_cmd = "vesk src/a.rs";
  row.mode = "structure";
  row.language = "rust";
  record_row_in_background(row);
  record_command_in_background(true, "x", "y", "vesk git log", CommandType::Git, 0ns, "full");
  record_row_in_background(row);
  EXPECT_EQ(pending_thread_count(), 3u);
  join_pending_threads();
  EXPECT_EQ(pending_thread_count(), 0u);
  EXPECT_EQ(
      cli("SELECT command_type, COUNT(*), group_concat(DISTINCT quote(mode)) FROM token_savings "
          "GROUP BY command_type ORDER BY command_type"),
      "file|2|'structure'\ngit|1|NULL\n");
}

TEST_F(Recording, ARowReadiedAheadIsWrittenOnTheCallingThread) {
  // Readying creates no store; the first row that follows is written at once, on this thread,
  // creating it; the next goes to a thread of its own.
  prepare_row_here();
  EXPECT_FALSE(std::filesystem::exists(db_path_));
  record_command_in_background(true, "x", "y", "vesk git status", CommandType::Git, 0ns, "full");
  EXPECT_EQ(pending_thread_count(), 0u);
  EXPECT_EQ(cli("SELECT original_cmd FROM token_savings"), "vesk git status\n");
  record_command_in_background(true, "x", "y", "vesk git log", CommandType::Git, 0ns, "full");
  EXPECT_EQ(pending_thread_count(), 1u);
  join_pending_threads();
  // With the store there, readying opens it; the row then goes through that connection.
  prepare_row_here();
  record_row_in_background(SavingsRow{});
  EXPECT_EQ(pending_thread_count(), 0u);
  // A row readied on another thread is not this thread's.
  std::thread([] { prepare_row_here(); }).join();
  record_row_in_background(SavingsRow{});
  EXPECT_EQ(pending_thread_count(), 1u);
  join_pending_threads();
  EXPECT_EQ(cli("SELECT original_cmd FROM token_savings ORDER BY original_cmd"),
            "\n\nvesk git log\nvesk git status\n");
}

TEST_F(Recording, UnwritableStoreLeavesTheRunAlone) {
  ::setenv("VESK_ANALYTICS_DB", (dir_ / "absent" / "a.db").c_str(), 1);
  record_command_in_background(true, "x", "y", "vesk git log", CommandType::Git, 0ns, "full");
  record_row_in_background(SavingsRow{});
  join_pending_threads();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

TEST_F(Recording, ProjectPathIsTheCurrentDirectoryAsText) {
  std::filesystem::path odd = dir_ / "caf\xE9";  // not UTF-8: shown with a replacement character
  std::filesystem::create_directory(odd);
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(odd);
  record_command_in_background(true, "x", "y", "vesk git log", CommandType::Git, 0ns, "full");
  std::filesystem::current_path(previous);
  join_pending_threads();
  EXPECT_EQ(cli("SELECT project_path FROM token_savings"),
            (dir_ / "caf\xEF\xBF\xBD").string() + "\n");
}

// g++ and clang each say it their own way.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_TEST_UNDER_ASAN 1
#endif
#endif
#if !defined(VESK_TEST_UNDER_ASAN)
// A process that cannot start another thread drops the row and carries on. (The address
// sanitizer reserves more address space than the limit leaves.)
TEST_F(Recording, ThreadThatCannotStartDropsItsRow) {
  std::string command = std::string(VESK_ANALYTICS_WRITER) + " no-threads";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(db_path_));
}
#endif

}  // namespace
}  // namespace vesk
