// A value of an agent's database past the value limit, through the built binary: the value is
// skipped and said to be once, with the store, and the session's other calls are counted.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_vesk.hpp"
#include "util/sqlite.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::TempDir;

// Passed as VESK_NOW; the rows below are stamped 1797235200000 ms, 3,600 seconds earlier, inside
// the --since 7d window.
constexpr const char* NOW = "1797238800";  // 2026-12-14T09:00:00Z
// 104857601 bytes is 100.000001 MiB, which the Cursor warning prints rounded as 100.0 MiB.
constexpr long OVER_LIMIT = 104857601;     // 100 MiB and a byte

// Opens or creates the database at path and runs the whole SQL batch on it.
void build(const std::filesystem::path& path, const std::string& sql) {
  auto db = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->execute_batch(sql).has_value());
}

// Each run's whole standard error must equal warning + store path + after_path, so one exact match
// proves the value was told once and nothing else was printed.
struct Case {
  const char* agent;
  const char* variable;  // names the store: the file, or the folder holding it
  const char* file;
  std::string sql;
  const char* warning;  // up to the store's path
  const char* after_path;
};

TEST(SessionValueSize, AValuePastTheLimitIsSkippedAndSaidOnce) {
  // One completed terminal command, npm test with exit code 0, stored as a Cursor bubble; it is
  // the call that must still be counted.
  const std::string shell =
      R"({"_v":3,"type":2,"createdAt":"2026-12-14T08:00:00.000Z","toolFormerData":{"tool":15,"name":"run_terminal_command_v2",)"
      R"("status":"completed","params":"{\"command\":\"npm test\"}","result":"{\"output\":\"ok\",\"exitCode\":0}"}})";
  // Each store holds one value of OVER_LIMIT bytes made with zeroblob and one ordinary shell call:
  // Cursor lists both bubbles in the composer's headers, and OpenCode stores both as messages of
  // session s.
  const Case cases[] = {
      {"cursor", "VESK_CURSOR_DB_PATH", "state.vscdb",
       "CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
       "INSERT INTO cursorDiskKV VALUES ('composerData:c', '{\"lastUpdatedAt\":1797235200000,"
       "\"fullConversationHeadersOnly\":[{\"bubbleId\":\"big\"},{\"bubbleId\":\"b1\"}]}');"
       "INSERT INTO cursorDiskKV VALUES ('bubbleId:c:big', zeroblob(" + std::to_string(OVER_LIMIT) + "));"
       "INSERT INTO cursorDiskKV VALUES ('bubbleId:c:b1', '" + shell + "');",
       "warning: skipped 1 value of Cursor session c in ",
       ": over the 100 MiB limit (bubbleId:c:big, 100.0 MiB)\n"},
      {"opencode", "VESK_OPENCODE_DIR", "opencode.db",
       "CREATE TABLE session (id TEXT, directory TEXT, time_updated INTEGER);"
       "CREATE TABLE session_message (id TEXT, session_id TEXT, type TEXT, seq INTEGER, time_created INTEGER, data TEXT);"
       "INSERT INTO session VALUES ('s', '/p', 1797235200000);"
       "INSERT INTO session_message VALUES ('e1', 's', 'assistant', 1, 1797235200000, CAST(zeroblob(" +
           std::to_string(OVER_LIMIT) + ") AS TEXT));"
       "INSERT INTO session_message VALUES ('e2', 's', 'assistant', 2, 1797235200000, '{\"content\":[{\"type\":\"tool\","
       "\"id\":\"c2\",\"name\":\"bash\",\"state\":{\"status\":\"completed\",\"input\":{\"command\":\"npm test\"},"
       "\"content\":[{\"type\":\"text\",\"text\":\"ok\"}],\"structured\":{\"exitCode\":0}}}]}');",
       "warning: skipped 1 row of OpenCode session s in ", ": over the 100 MiB limit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    TempDir dir;
    auto store = dir.path() / c.file;
    build(store, c.sql);
    // OpenCode's variable names the folder holding opencode.db, while Cursor's names the database
    // file itself.
    std::string named = std::string(c.variable) == "VESK_OPENCODE_DIR" ? dir.path().string() : store.string();
    auto run = run_vesk({"discover", "--agent", c.agent, "--since", "7d", "--json"},
                        testing::with_env({{c.variable, named}, {"VESK_NOW", NOW}, {"HOME", dir.path().string()}}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.warning + store.string() + c.after_path);
    auto report = nlohmann::json::parse(run.out, nullptr, false);
    // Only the ordinary call remains, so the count is 1; the -1 default shows a missing field.
    EXPECT_EQ(report.value("total_invocations", -1), 1) << run.out;
  }
}

}  // namespace
}  // namespace vesk
