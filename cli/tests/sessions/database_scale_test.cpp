// The database readers on stores shaped as a long-used install leaves them: more conversations
// than a page of them, saved in any order; sessions of more than ten thousand messages; values
// stored as BLOBs; a database far larger than any one session file. Rows are made by SQL, so
// the stores are written in milliseconds.
#include <sqlite3.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/sessions/provider_registry.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"
#include "util/sqlite.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int64_t TODAY_MS = 1797238800000;  // 2026-12-14T09:00:00Z
constexpr std::int64_t DAY_MS = 86400000;

SessionTime at_ms(std::int64_t ms) { return SessionTime(std::chrono::milliseconds(ms)); }

sqlite::Connection open_writable(const fs::path& path) {
  auto db = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db.has_value());
  return std::move(*db);
}

// Every call of the store, with what the collector printed on standard error.
struct Collected {
  std::vector<SessionToolCall> calls;
  std::string err;
};

Collected collect(std::unique_ptr<SessionProvider> provider, const SessionFilter& filter) {
  ProviderList providers;
  providers.push_back(std::move(provider));
  ::testing::internal::CaptureStderr();
  auto calls = collect_tool_calls(providers, filter);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(calls.has_value());
  return {calls ? std::move(*calls) : std::vector<SessionToolCall>{}, err};
}

std::string iso_of(std::int64_t ms) {
  auto seconds = std::chrono::sys_seconds(std::chrono::seconds(ms / 1000));
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.000Z", seconds);
}

// A Cursor conversation of one shell call per command, saved at `saved_ms`.
void put_conversation(sqlite::Connection& db, const std::string& id, std::int64_t saved_ms,
                      const std::vector<std::string>& commands, const char* value_type = "TEXT") {
  nlohmann::json headers = nlohmann::json::array();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::string bubble = fmt::format("b{}", i);
    headers.push_back({{"bubbleId", bubble}, {"type", 2}});
    nlohmann::json tool = {{"tool", 15}, {"name", "run_terminal_command_v2"}, {"status", "completed"},
                           {"params", nlohmann::json{{"command", commands[i]}}.dump()},
                           {"result", nlohmann::json{{"output", "ok"}, {"exitCode", 0}}.dump()}};
    nlohmann::json value = {{"_v", 3}, {"type", 2}, {"createdAt", iso_of(saved_ms)}, {"toolFormerData", tool}};
    auto insert = db.prepare(fmt::format("INSERT INTO cursorDiskKV VALUES (?1, CAST(?2 AS {}))", value_type));
    ASSERT_TRUE(insert);
    std::string key = fmt::format("bubbleId:{}:{}", id, bubble);
    std::string text = value.dump();
    ASSERT_TRUE(insert->bind(1, std::string_view(key)));
    ASSERT_TRUE(insert->bind(2, std::string_view(text)));
    ASSERT_TRUE(insert->execute());
  }
  nlohmann::json composer = {{"_v", 10}, {"composerId", id}, {"createdAt", saved_ms - 1000},
                             {"lastUpdatedAt", saved_ms}, {"fullConversationHeadersOnly", headers}};
  auto insert = db.prepare(fmt::format("INSERT INTO cursorDiskKV VALUES (?1, CAST(?2 AS {}))", value_type));
  ASSERT_TRUE(insert);
  std::string key = "composerData:" + id;
  std::string text = composer.dump();
  ASSERT_TRUE(insert->bind(1, std::string_view(key)));
  ASSERT_TRUE(insert->bind(2, std::string_view(text)));
  ASSERT_TRUE(insert->execute());
}

class CursorScale : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() / "state.vscdb";
    db_.emplace(open_writable(path_));
    ASSERT_TRUE(db_->execute_batch("CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)"));
  }

  testing::TempDir dir_;
  fs::path path_;
  std::optional<sqlite::Connection> db_;
};

// Each save moves a conversation to the end of the table, so the table's order says nothing
// of age: 1,099 conversations two months old, in random order, and today's saved last.
TEST_F(CursorScale, EveryConversationIsListedNewestFirstWhateverTheTableOrder) {
  std::vector<int> old(1099);
  for (int i = 0; i < 1099; ++i) old[i] = i;
  std::shuffle(old.begin(), old.end(), std::mt19937(7));
  ASSERT_TRUE(db_->execute_batch("BEGIN"));
  put_conversation(*db_, "today", TODAY_MS - DAY_MS, {"draft"});
  for (int i : old) put_conversation(*db_, fmt::format("old-{:04}", i), TODAY_MS - 60 * DAY_MS + i * 1000, {"ls"});
  put_conversation(*db_, "today", TODAY_MS, {"npm test", "git status", "make"});  // saved again
  ASSERT_TRUE(db_->execute_batch("COMMIT"));

  Collected week = collect(make_cursor_provider(path_), {.since = at_ms(TODAY_MS - 7 * DAY_MS)});
  EXPECT_EQ(week.err, "");
  EXPECT_THAT(testing::describe_all(week.calls),
              ElementsAre("Bash:npm test -> ok", "Bash:git status -> ok", "Bash:make -> ok"));

  auto listed = make_cursor_provider(path_)->find_sessions({});
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1100u);
  EXPECT_EQ((*listed)[0].session_id, "today");
  EXPECT_EQ((*listed)[0].modified, at_ms(TODAY_MS));
  EXPECT_EQ((*listed)[1].session_id, "old-1098");
  EXPECT_EQ(listed->back().session_id, "old-0000");
  EXPECT_EQ(collect(make_cursor_provider(path_), {.since = at_ms(TODAY_MS - 90 * DAY_MS)}).calls.size(), 1102u);
}

// A sub-composer saved within the window is read with the conversation that started it, even
// when that one was last saved before the window.
TEST_F(CursorScale, ARecentSubComposerBringsItsParent) {
  put_conversation(*db_, "sub", TODAY_MS, {"npm test"});
  put_conversation(*db_, "parent", TODAY_MS - 30 * DAY_MS, {"npm ci"});
  ASSERT_TRUE(db_->execute_batch(
      "UPDATE cursorDiskKV SET value = json_set(value, '$.subComposerIds', json('[\"sub\"]')) "
      "WHERE key = 'composerData:parent'"));
  auto listed = make_cursor_provider(path_)->find_sessions({.since = at_ms(TODAY_MS - DAY_MS)});
  ASSERT_TRUE(listed.has_value());
  EXPECT_THAT(testing::session_ids(*listed), ElementsAre("parent"));
  EXPECT_EQ((*listed)[0].modified, at_ms(TODAY_MS));
  Collected recent = collect(make_cursor_provider(path_), {.since = at_ms(TODAY_MS - DAY_MS)});
  ASSERT_EQ(recent.calls.size(), 1u);
  EXPECT_EQ(recent.calls[0].session_id, "parent");
  EXPECT_EQ(recent.calls[0].input.text, "npm test");
}

// Cursor stores some values as BLOBs: they are read as their text, and a damaged one is
// counted as a damaged text value is.
TEST_F(CursorScale, ValuesStoredAsBlobsAreRead) {
  put_conversation(*db_, "blob", TODAY_MS, {"npm test", "make"}, "BLOB");
  ASSERT_TRUE(db_->execute_batch("UPDATE cursorDiskKV SET value = CAST('{\"toolFormerData\":' AS BLOB) "
                                 "WHERE key = 'bubbleId:blob:b1'"));
  Collected all = collect(make_cursor_provider(path_), {.since = at_ms(TODAY_MS - DAY_MS)});
  EXPECT_THAT(testing::describe_all(all.calls), ElementsAre("Bash:npm test -> ok"));
  EXPECT_EQ(all.err, "warning: skipped 1 damaged value (not JSON) of Cursor session blob in " + path_.string() + "\n");
}

// The database is queried, never loaded: its size is no limit.
TEST_F(CursorScale, ADatabaseOfAnySizeIsRead) {
  put_conversation(*db_, "c", TODAY_MS, {"npm test"});
  db_.reset();
  ASSERT_EQ(::truncate(path_.c_str(), 150L * 1048576), 0);
  Collected all = collect(make_cursor_provider(path_), {});
  EXPECT_EQ(all.err, "");
  EXPECT_THAT(testing::describe_all(all.calls), ElementsAre("Bash:npm test -> ok"));
}

// A session of more messages than any page of them, in each form of OpenCode's database: every
// call is read, the last one too.
TEST(OpenCodeScale, ASessionOfTwentyThousandMessagesKeepsEveryCall) {
  constexpr int MESSAGES = 20000;
  struct Shape {
    const char* name;
    const char* sql;  // n(i) counts 0 .. MESSAGES - 1
  };
  const Shape shapes[] = {
      {"2.x message log",
       "CREATE TABLE session (id TEXT, directory TEXT, time_updated INTEGER);"
       "CREATE TABLE session_message (id TEXT, session_id TEXT, type TEXT, seq INTEGER, time_created INTEGER, data TEXT);"
       "INSERT INTO session VALUES ('s', '/p', 1797238800000);"
       "INSERT INTO session_message SELECT 'e' || i, 's', 'assistant', i, 1797238800000 + i, "
       "'{\"content\":[{\"type\":\"tool\",\"id\":\"c' || i || '\",\"name\":\"bash\",\"state\":{\"status\":\"completed\","
       "\"input\":{\"command\":\"echo ' || i || '\"},\"content\":[{\"type\":\"text\",\"text\":\"ok\"}],"
       "\"structured\":{\"exitCode\":0}}}]}' FROM n;"},
      {"1.x parts",
       "CREATE TABLE session (id TEXT, directory TEXT, time_updated INTEGER);"
       "CREATE TABLE part (id TEXT, message_id TEXT, session_id TEXT, time_created INTEGER, data TEXT);"
       "INSERT INTO session VALUES ('s', '/p', 1797238800000);"
       "INSERT INTO part SELECT printf('p%06d', i), 'm', 's', 1797238800000 + i, "
       "'{\"type\":\"tool\",\"callID\":\"c' || i || '\",\"tool\":\"bash\",\"state\":{\"status\":\"completed\","
       "\"input\":{\"command\":\"echo ' || i || '\"},\"output\":\"ok\",\"metadata\":{\"exit\":0}}}' FROM n;"},
      {"Go release",
       "CREATE TABLE sessions (id TEXT, updated_at INTEGER);"
       "CREATE TABLE messages (id TEXT, session_id TEXT, role TEXT, parts TEXT, created_at INTEGER);"
       "INSERT INTO sessions VALUES ('s', 1797238800);"
       "INSERT INTO messages SELECT 'm' || i, 's', 'assistant', "
       "'[{\"type\":\"tool_call\",\"data\":{\"id\":\"c' || i || '\",\"name\":\"bash\","
       "\"input\":\"{\\\"command\\\":\\\"echo ' || i || '\\\"}\"}}]', 1797238800 + i FROM n;"},
      {"conversations",
       "CREATE TABLE conversations (id TEXT, title TEXT, created_at TEXT, updated_at TEXT);"
       "CREATE TABLE messages (id TEXT, conversation_id TEXT, role TEXT, content TEXT, tool_calls TEXT, "
       "tool_call_id TEXT, created_at TEXT);"
       "INSERT INTO conversations VALUES ('s', 't', NULL, '2026-12-14T09:00:00Z');"
       "INSERT INTO messages SELECT 'm' || i, 's', 'assistant', NULL, "
       "'[{\"id\":\"c' || i || '\",\"type\":\"function\",\"function\":{\"name\":\"bash\","
       "\"arguments\":\"{\\\"command\\\":\\\"echo ' || i || '\\\"}\"}}]', NULL, "
       "printf('%08d', i) FROM n;"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    testing::TempDir dir;
    fs::path path = dir.path() / "opencode.db";
    {
      sqlite::Connection db = open_writable(path);
      ASSERT_TRUE(db.execute_batch(fmt::format("BEGIN; CREATE TEMP TABLE n (i INTEGER);"
                                               "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c "
                                               "WHERE i < {}) INSERT INTO n SELECT i FROM c; {} COMMIT;",
                                               MESSAGES - 1, shape.sql)));
    }
    Collected all = collect(make_opencode_provider(path), {});
    EXPECT_EQ(all.err, "");
    ASSERT_EQ(all.calls.size(), static_cast<std::size_t>(MESSAGES));
    EXPECT_EQ(all.calls.front().input.text, "echo 0");
    EXPECT_EQ(all.calls.back().input.text, fmt::format("echo {}", MESSAGES - 1));
  }
}

// More sessions than a page of them: every one updated since the filter's time is listed,
// newest first, and none before it.
TEST(OpenCodeScale, EverySessionSinceTheFilterIsListed) {
  testing::TempDir dir;
  fs::path path = dir.path() / "opencode.db";
  {
    sqlite::Connection db = open_writable(path);
    // Inserted oldest last, so the table's own order is no help.
    ASSERT_TRUE(db.execute_batch(fmt::format(
        "CREATE TABLE session (id TEXT, directory TEXT, time_updated INTEGER);"
        "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 2999) "
        "INSERT INTO session SELECT printf('ses_%04d', i), '/p', {} - i * 60000 FROM c ORDER BY random();",
        TODAY_MS)));
  }
  auto provider = make_opencode_provider(path);
  auto all = provider->find_sessions({});
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 3000u);
  EXPECT_EQ(all->front().session_id, "ses_0000");
  EXPECT_EQ(all->back().session_id, "ses_2999");
  auto since = provider->find_sessions({.since = at_ms(TODAY_MS - 1500 * 60000)});
  ASSERT_TRUE(since.has_value());
  ASSERT_EQ(since->size(), 1501u);
  EXPECT_EQ(since->back().session_id, "ses_1500");
}

// OpenCode's older JSON storage: every session folder is listed, whatever the folder order, and
// a file past the per-file limit is said to be skipped, with the session's other calls kept.
TEST(OpenCodeScale, JsonStorageListsEverySessionAndSaysWhatItSkipped) {
  testing::TempDir dir;
  fs::path storage = dir.path() / "storage";
  auto put_session = [&](const std::string& session, const std::string& command, long stamp) {
    std::string message = "msg_" + session;
    testing::put_file(storage, "message/" + session + "/" + message + ".json", R"({"time":{"created":1797238800000}})");
    nlohmann::json part = {{"type", "tool"}, {"callID", "c_" + session}, {"tool", "bash"},
                           {"state", {{"status", "completed"}, {"input", {{"command", command}}}, {"output", "ok"},
                                      {"metadata", {{"exit", 0}}}}}};
    testing::put_file(storage, "part/" + message + "/prt_1.json", part.dump());
    testing::set_mtime(storage / "message" / session, stamp);
  };
  // Listing reads only the session folders: the old ones need no files.
  for (int i = 0; i < 1100; ++i) {
    fs::create_directories(storage / "message" / fmt::format("ses_old{:04}", i));
    testing::set_mtime(storage / "message" / fmt::format("ses_old{:04}", i), 1790000000 + i);
  }
  put_session("ses_new", "npm test", 1797238800);
  testing::make_sparse(storage / "part/msg_ses_new/prt_2.json", 10485761);
  testing::set_mtime(storage / "message/ses_new", 1797238800);
  auto listed = make_opencode_provider(storage)->find_sessions({});
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->size(), 1101u);
  EXPECT_EQ(listed->front().session_id, "ses_new");
  Collected recent = collect(make_opencode_provider(storage), {.since = testing::file_stamp_at(1797238800 - 3600)});
  EXPECT_THAT(testing::describe_all(recent.calls), ElementsAre("Bash:npm test -> ok"));
  EXPECT_EQ(recent.err, "warning: skipped 1 file of OpenCode session ses_new in " + storage.string() +
                            ": over the 10 MiB limit\n");
}

}  // namespace
}  // namespace vesk
