#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "secrets/secret_mask.hpp"
#include "analytics/store.hpp"
#include "analytics_test_support.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

using testing::sqlite3_cli;

class AnalyticsStore : public testing::AnalyticsStoreTest {
 protected:
  std::string cli(const std::string& sql) { return sqlite3_cli(db_path_, sql); }
  mode_t permissions(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  static SavingsRow sample_row() {
    SavingsRow row;
    row.timestamp = unix_now();
    row.command_type = CommandType::Git;
    row.original_cmd = "vesk git status";
    row.raw_tokens = 10;
    row.compressed_tokens = 4;
    row.savings_pct = 60;
    row.project_path = "/p";
    return row;
  }
};

TEST_F(AnalyticsStore, NewStoreIsPrivateMigratedAndWriteAhead) {
  ASSERT_TRUE(open_analytics_db());
  EXPECT_EQ(permissions(db_path_), 0600u);
  EXPECT_EQ(cli("PRAGMA user_version; PRAGMA journal_mode;"), "2\nwal\n");
  EXPECT_EQ(cli("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE "
                "'sqlite%' "
                "ORDER BY name"),
            "analytics_meta\nidx_ts_command_type\nidx_ts_timestamp\ntoken_savings\n");
  EXPECT_EQ(cli("SELECT sql FROM sqlite_master WHERE name = 'token_savings'"),
            "CREATE TABLE token_savings (\n"
            "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "                timestamp INTEGER NOT NULL,\n"
            "                command_type TEXT NOT NULL,\n"
            "                original_cmd TEXT NOT NULL,\n"
            "                raw_tokens INTEGER NOT NULL,\n"
            "                compressed_tokens INTEGER NOT NULL,\n"
            "                savings_pct REAL NOT NULL,\n"
            "                duration_ms INTEGER NOT NULL,\n"
            "                project_path TEXT NOT NULL,\n"
            "                mode TEXT,\n"
            "                language TEXT,\n"
            "                parse_tier TEXT\n"
            "            )\n");
  EXPECT_EQ(cli("SELECT sql FROM sqlite_master WHERE name = 'analytics_meta'"),
            "CREATE TABLE analytics_meta (\n"
            "                key TEXT PRIMARY KEY,\n"
            "                value INTEGER\n"
            "            )\n");

  // At version 2 no batch runs again: a table dropped behind the store's back stays gone.
  cli("DROP TABLE analytics_meta");
  ASSERT_TRUE(open_analytics_db());
  EXPECT_EQ(
      cli("PRAGMA user_version; SELECT COUNT(*) FROM sqlite_master WHERE name = 'analytics_meta'"),
      "2\n0\n");
}

TEST_F(AnalyticsStore, VersionOneStoreGainsMetaTableAndKeepsRows) {
  cli("CREATE TABLE token_savings (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT "
      "NULL, "
      "command_type TEXT NOT NULL, original_cmd TEXT NOT NULL, raw_tokens INTEGER NOT NULL, "
      "compressed_tokens INTEGER NOT NULL, savings_pct REAL NOT NULL, duration_ms INTEGER NOT "
      "NULL, "
      "project_path TEXT NOT NULL, mode TEXT, language TEXT, parse_tier TEXT); "
      "INSERT INTO token_savings VALUES (1, 5, 'file', 'vesk a.rs', 9, 3, 66.5, 0, '/x', "
      "'structure', "
      "'rust', NULL); PRAGMA user_version = 1;");
  ASSERT_TRUE(open_analytics_db());
  EXPECT_EQ(
      cli("PRAGMA user_version; SELECT * FROM token_savings; SELECT COUNT(*) FROM analytics_meta"),
      "2\n1|5|file|vesk a.rs|9|3|66.5|0|/x|structure|rust|\n0\n");
}

TEST_F(AnalyticsStore, OpenErrorsAreReturned) {
  cli("PRAGMA user_version = 0; CREATE TABLE token_savings (x)");
  // The version 1 batch meets a table without its indexed columns.
  auto broken = open_analytics_db();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().chain_text(),
            "failed to migrate analytics store to version 1: failed to execute statements: no such "
            "column: timestamp");

  testing::ScopedEnv no_db("VESK_ANALYTICS_DB", nullptr);
  testing::ScopedEnv relative_cache("XDG_CACHE_HOME", "relative");
  testing::ScopedEnv no_home("HOME", "");
  auto no_cache = open_analytics_db();
  ASSERT_FALSE(no_cache);
  EXPECT_EQ(no_cache.error().chain_text(), "Failed to determine cache directory");
}

TEST_F(AnalyticsStore, DefaultLocationIsInTheCacheDirectory) {
  testing::ScopedEnv no_db("VESK_ANALYTICS_DB", nullptr);
  testing::ScopedEnv cache("XDG_CACHE_HOME", dir_.c_str());
  insert_savings_row(sample_row());
  EXPECT_EQ(sqlite3_cli((dir_ / "vesk" / "analytics.db").string(),
                        "SELECT original_cmd FROM token_savings"),
            "vesk git status\n");
}

TEST_F(AnalyticsStore, PermissionChangeOnlyTouchesRegularFiles) {
  std::filesystem::path target = dir_ / "target.db";
  std::ofstream(target).close();
  std::filesystem::permissions(target, std::filesystem::perms(0644));
  std::filesystem::create_symlink(target, db_path_);
  ASSERT_TRUE(open_analytics_db());
  EXPECT_EQ(permissions(target), 0644u);
  EXPECT_EQ(sqlite3_cli(target.string(), "PRAGMA user_version"), "2\n");
}

TEST_F(AnalyticsStore, MissingDirectoryDropsRowsSilentlyAndIsNotCreated) {
  std::filesystem::path missing = dir_ / "absent" / "analytics.db";
  ::setenv("VESK_ANALYTICS_DB", missing.c_str(), 1);
  insert_savings_row(sample_row());
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST_F(AnalyticsStore, AStoreOpenedAheadTakesTheNextRowAndNoneIsCreatedAhead) {
  open_analytics_db_ahead();
  EXPECT_FALSE(std::filesystem::exists(db_path_));
  insert_savings_row(sample_row());
  open_analytics_db_ahead();
  insert_savings_row(sample_row());
  // Opened ahead on a store that rows no longer go to: the row goes to the new one.
  open_analytics_db_ahead();
  std::string other = (dir_ / "other.db").string();
  ::setenv("VESK_ANALYTICS_DB", other.c_str(), 1);
  insert_savings_row(sample_row());
  EXPECT_EQ(sqlite3_cli(db_path_, "SELECT COUNT(*) FROM token_savings"), "2\n");
  EXPECT_EQ(sqlite3_cli(other, "SELECT COUNT(*) FROM token_savings"), "1\n");
}

TEST_F(AnalyticsStore, FileUriNamesAreAccepted) {
  std::string uri = "file:" + db_path_ + "?mode=rwc";
  ::setenv("VESK_ANALYTICS_DB", uri.c_str(), 1);
  insert_savings_row(sample_row());
  EXPECT_EQ(cli("SELECT command_type FROM token_savings"), "git\n");
}

TEST_F(AnalyticsStore, StoresEveryFieldAndNullsForAbsentOnes) {
  SavingsRow row = sample_row();
  row.timestamp = unix_now() - 5;
  row.savings_pct = 0.1f;
  row.duration_ms = 42;
  insert_savings_row(row);
  row.command_type = CommandType::File;
  row.mode = "signatures";
  row.language = "python";
  row.parse_tier = "degraded";
  insert_savings_row(row);
  EXPECT_EQ(
      cli("SELECT timestamp = strftime('%s','now') - 5 OR timestamp = strftime('%s','now') - 6, "
          "command_type, original_cmd, raw_tokens, compressed_tokens, printf('%.17g', "
          "savings_pct), "
          "typeof(savings_pct), duration_ms, project_path, quote(mode), quote(language), "
          "quote(parse_tier) "
          "FROM token_savings ORDER BY id"),
      "1|git|vesk git status|10|4|0.1000000014901161|real|42|/p|NULL|NULL|NULL\n"
      "1|file|vesk git "
      "status|10|4|0.1000000014901161|real|42|/p|'signatures'|'python'|'degraded'\n");
}

TEST_F(AnalyticsStore, CommandIsCutToFiveHundredBytesOnACharacterBoundary) {
  struct Case {
    std::string command;
    std::size_t stored_bytes;
  };
  std::string euro = "\xE2\x82\xAC";  // three bytes
  const Case cases[] = {
      {std::string(600, 'a'), 500},
      {std::string(499, 'a') + euro + "tail", 499},
      {std::string(497, 'a') + euro + "tail", 500},
      {std::string(500, 'a'), 500},
      {std::string(12, 'a'), 12},
  };
  for (const Case& c : cases) {
    SavingsRow row = sample_row();
    row.original_cmd = c.command;
    insert_savings_row(row);
    EXPECT_EQ(cli("SELECT original_cmd FROM token_savings ORDER BY id DESC LIMIT 1"),
              c.command.substr(0, c.stored_bytes) + "\n")
        << c.command.size();
  }
  EXPECT_EQ(cut_on_char_boundary("\xE2\x82\xAC", 2), "");
}

TEST_F(AnalyticsStore, StoredCommandHasSecretsMasked) {
  SavingsRow row = sample_row();
  row.original_cmd = "GITHUB_TOKEN=ghp_abc vesk git push https://me:ghp_abc@github.com/o/r";
  insert_savings_row(row);
  // A line masked ahead is stored as the masker makes it; another line is masked as ever.
  mask_command_ahead("vesk curl -u admin:hunter2 https://x.io");
  row.original_cmd = "vesk curl -u admin:hunter2 https://x.io";
  insert_savings_row(row);
  row.original_cmd = "vesk curl -u root:swordfish https://x.io";
  insert_savings_row(row);
  EXPECT_EQ(cli("SELECT original_cmd FROM token_savings ORDER BY id"),
            "GITHUB_TOKEN=*** vesk git push https://***@github.com/o/r\n" +
                mask_secrets("vesk curl -u admin:hunter2 https://x.io") + "\n" +
                mask_secrets("vesk curl -u root:swordfish https://x.io") + "\n");
  EXPECT_EQ(cli("SELECT COUNT(*) FROM token_savings WHERE original_cmd LIKE '%hunter2%' OR "
                "original_cmd LIKE '%swordfish%'"),
            "0\n");
}

TEST_F(AnalyticsStore, PrunesOnceADayRowsOlderThanNinetyDays) {
  std::int64_t now = unix_now();
  std::int64_t cutoff = now - 7776000;
  auto db = open_analytics_db();
  ASSERT_TRUE(db);
  auto seed = [&](std::int64_t last_prune) {
    cli("DELETE FROM token_savings; DELETE FROM analytics_meta; "
        "INSERT INTO analytics_meta VALUES ('last_prune', " +
        std::to_string(last_prune) +
        "); "
        "INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
        "compressed_tokens, "
        "savings_pct, duration_ms, project_path) VALUES "
        "(0, 'git', 'clock error', 1, 1, 0, 0, '/'), "
        "(" +
        std::to_string(cutoff - 100) +
        ", 'git', 'old', 1, 1, 0, 0, '/'), "
        "(" +
        std::to_string(cutoff + 100) + ", 'git', 'recent', 1, 1, 0, 0, '/')");
  };

  seed(now - 86400);
  prune_if_due(*db, now);
  EXPECT_EQ(cli("SELECT group_concat(original_cmd) FROM token_savings; "
                "SELECT value FROM analytics_meta"),
            "clock error,old,recent\n" + std::to_string(now - 86400) + "\n");

  seed(now - 86401);
  prune_if_due(*db, now);
  EXPECT_EQ(cli("SELECT group_concat(original_cmd) FROM token_savings; "
                "SELECT value FROM analytics_meta WHERE key = 'last_prune'"),
            "recent\n" + std::to_string(now) + "\n");
}

TEST_F(AnalyticsStore, FirstInsertIntoANewStorePrunesAndRecordsIt) {
  SavingsRow row = sample_row();
  insert_savings_row(row);
  std::string last = cli("SELECT value FROM analytics_meta WHERE key = 'last_prune'");
  EXPECT_NEAR(std::stoll(last), unix_now(), 2);
  EXPECT_EQ(cli("SELECT COUNT(*) FROM token_savings"), "1\n");
}

// Each row is written by a process of its own, whose connection is the store's first: the
// log must still be emptied now and then, or every row reads every row written before it;
// also when each row's writer is readied while its command works.
TEST_F(AnalyticsStore, WriteAheadLogStaysShortOverManyRows) {
  for (bool ahead : {false, true}) {
    std::filesystem::remove(db_path_);
    std::filesystem::remove(db_path_ + "-wal");
    std::filesystem::remove(db_path_ + "-shm");
    insert_savings_row(sample_row());
    std::uintmax_t largest = 0;
    for (int i = 1; i < 400; ++i) {
      if (ahead) open_analytics_db_ahead();
      insert_savings_row(sample_row());
      largest = std::max(largest, std::filesystem::file_size(db_path_ + "-wal"));
    }
    EXPECT_EQ(cli("SELECT COUNT(*) FROM token_savings"), "400\n") << ahead;
    EXPECT_LT(largest, 512U * 1024U) << ahead;
  }
}

// A writer readied ahead holds its insert, the last pruning it read and the pages it read
// until its row comes: the row is stored as one written at once, and a pruning that was due
// when it was readied is done.
TEST_F(AnalyticsStore, ARowReadiedAheadIsStoredAsOneWrittenAtOnceAndPrunes) {
  SavingsRow row = sample_row();
  row.mode = "structure";
  row.parse_tier = "full";
  insert_savings_row(row);
  cli("UPDATE analytics_meta SET value = 0 WHERE key = 'last_prune'; "
      "INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
      "compressed_tokens, savings_pct, duration_ms, project_path) VALUES "
      "(1, 'git', 'old', 1, 1, 0, 0, '/')");
  open_analytics_db_ahead();
  insert_savings_row(row);
  open_analytics_db_ahead();
  insert_savings_row(row);
  EXPECT_EQ(cli("SELECT id, timestamp = " + std::to_string(row.timestamp) +
                ", command_type, original_cmd, raw_tokens, compressed_tokens, savings_pct, "
                "duration_ms, project_path, quote(mode), quote(language), quote(parse_tier) "
                "FROM token_savings ORDER BY id"),
            "1|1|git|vesk git status|10|4|60.0|0|/p|'structure'|NULL|'full'\n"
            "3|1|git|vesk git status|10|4|60.0|0|/p|'structure'|NULL|'full'\n"
            "4|1|git|vesk git status|10|4|60.0|0|/p|'structure'|NULL|'full'\n");
  EXPECT_NEAR(std::stoll(cli("SELECT value FROM analytics_meta WHERE key = 'last_prune'")), unix_now(), 2);
}

}  // namespace
}  // namespace vesk
