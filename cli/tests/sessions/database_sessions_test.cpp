// OpenCode and Cursor keep their sessions in SQLite databases; the tests build them with
// the layouts the readers expect.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/sessions/opencode_messages.hpp"
#include "cmd/sessions/opencode_time.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"
#include "util/sqlite.hpp"

namespace vesk {
namespace {

using testing::describe_all;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Opens the SQLite file at path read-write, creating it if absent, then runs the whole SQL batch.
// A failure is a non-fatal expectation that carries the SQL, so the test keeps running. The
// connection is moved out, so the caller holds the open handle.
sqlite::Connection create_database(const std::filesystem::path& path, const std::string& sql) {
  auto db = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db.has_value());
  EXPECT_TRUE(db->execute_batch(sql).has_value()) << sql;
  return std::move(*db);
}

// Makes a SQL string literal by wrapping text in single quotes and doubling each quote inside it,
// so it's becomes 'it''s'. Test values are spliced into SQL text, and this is what keeps a quote
// in a value from ending the literal.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Parses one session as the provider would: a SessionFile with the given path and id, no modified
// time, and the provider's own agent kind. The outcome is flattened to strings. A failure gives
// the single line "error: <message>". Otherwise the lines are the described calls followed by each
// warning, so a test can check calls and warnings with one ElementsAre.
std::vector<std::string> parse_calls(const SessionProvider& provider, const std::string& id,
                                     const std::filesystem::path& path) {
  SessionWarnings warnings;
  auto calls = provider.parse_session(SessionFile{.path = path, .session_id = id, .modified = {},
                                                  .agent = provider.agent_kind()},
                                      warnings);
  if (!calls) return {"error: " + calls.error().message()};
  auto lines = describe_all(*calls);
  for (const std::string& warning : warnings) lines.push_back(warning);
  return lines;
}

// A call the user stopped is an "error" that says nothing of the command, in 1.x part rows and
// 2.x messages alike; a tool's own error is a failure; a running call has no outcome yet.
TEST(OpenCodeSessions, AStoppedCallIsNeitherAFailureNorASuccess) {
  // Each case pairs a JSON state object with the label the outcome lambda must produce for it.
  struct Case {
    const char* state;
    const char* outcome;
  };
  const Case cases[] = {
      {R"({"status":"error","input":{"command":"git stauts"},"error":"Tool execution aborted"})", "stopped"},
      {R"({"status":"error","input":{"command":"git stauts"},"error":"bash: spawn failed"})", "failed"},
      {R"({"status":"running","input":{"command":"git stauts"}})", "none"},
  };
  // Maps a call's result to a label. No result gives "none". A refused result gives "stopped", or
  // "stopped and failed" if it is also an error, so a call flagged both ways cannot pass as merely
  // stopped. Otherwise is_error chooses between "failed" and "ok".
  auto outcome = [](const SessionToolCall& call) -> std::string {
    if (!call.result) return "none";
    if (call.result->refused) return call.result->is_error ? "stopped and failed" : "stopped";
    return call.result->is_error ? "failed" : "ok";
  };
  // Each state goes into both shapes: a 1.x part with callID and tool, read by opencode_part_call,
  // and a 2.x message whose content array has id and name, read by opencode_message_calls. Doubled
  // braces are literal braces for fmt. Both shapes must give the same outcome.
  for (const Case& c : cases) {
    auto part = opencode_part_call(fmt::format(R"({{"type":"tool","callID":"toolu_1","tool":"bash","state":{}}})", c.state),
                                   "1797238800000", "ses_1");
    ASSERT_TRUE(part.has_value()) << c.state;
    EXPECT_EQ(outcome(part->call), c.outcome) << "1.x " << c.state;
    auto message = opencode_message_calls(
        fmt::format(R"({{"content":[{{"type":"tool","id":"toolu_1","name":"bash","state":{}}}]}})", c.state),
        "1797238800000", "ses_1");
    ASSERT_EQ(message.size(), 1u) << c.state;
    EXPECT_EQ(outcome(message[0].call), c.outcome) << "2.x " << c.state;
  }
}

// The asserts pin these rules. Surrounding spaces are trimmed. A space may stand for the T.
// Fractional seconds are accepted. A +02:00 offset moves the result two hours before the same wall
// time in UTC. Text that does not parse, and times before the epoch, give 0. A leading + on the
// year reads like a zero. The last line only asks that out-of-range fields give a repeatable
// value, not any particular one.
TEST(OpenCodeSessions, ConvertsUpdateTimesByPosition) {
  EXPECT_EQ(opencode_time_seconds("2024-03-01T12:00:00Z"), 1709294400);
  EXPECT_EQ(opencode_time_seconds(" 2024-02-29 23:59:59.123+02:00 "), 1709251199);
  EXPECT_EQ(opencode_time_seconds("yesterday"), 0);
  EXPECT_EQ(opencode_time_seconds("2024-0x-01T12:00:00"), 0);
  EXPECT_EQ(opencode_time_seconds("+024-03-01T12:00:00"), opencode_time_seconds("0024-03-01T12:00:00"));
  EXPECT_EQ(opencode_time_seconds("1960-01-01T00:00:00"), 0);
  EXPECT_EQ(opencode_time_seconds("2024-99-99T99:99:99"), opencode_time_seconds("2024-99-99T99:99:99"));
}

// Each test gets a fresh temporary directory holding .opencode/opencode.db, built from the schema
// fixture. The connection stays open so tests can insert rows, and later lock the file or close
// it.
class OpenCodeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    db_path_ = dir_.path() / ".opencode" / "opencode.db";
    std::filesystem::create_directories(db_path_.parent_path());
    // db_ is optional so it can be filled once the path exists, and reset to close the file before
    // it is copied.
    db_.emplace(create_database(db_path_, testing::fixture_text("opencode/schema.sql")));
  }
  // updated_sql is spliced in raw, so a test can pass a quoted string, a bare integer or NULL.
  // Only the id is quoted.
  void add_conversation(const std::string& id, const std::string& updated_sql) {
    ASSERT_TRUE(db_->execute_batch("INSERT INTO conversations VALUES (" + quoted(id) + ", 't', NULL, " +
                                   updated_sql + ")"));
  }
  // tool_calls_sql and tool_call_id_sql are raw SQL, either a quoted literal or NULL; the other
  // values are quoted here. Ids m1, m2 and so on come from a static counter that is shared by
  // every test in the process and never reset. Ids stay unique, but their numbers depend on which
  // tests ran first.
  void add_message(const std::string& conversation, const std::string& role, const std::string& content,
                   const std::string& tool_calls_sql, const std::string& tool_call_id_sql,
                   const std::string& created) {
    static int next_id = 0;
    ASSERT_TRUE(db_->execute_batch(fmt::format("INSERT INTO messages VALUES ('m{}', {}, {}, {}, {}, {}, {})",
                                               ++next_id, quoted(conversation), quoted(role), quoted(content),
                                               tool_calls_sql, tool_call_id_sql, quoted(created))));
  }

  // Members are destroyed in reverse order, so the connection closes before the temporary
  // directory is removed.
  testing::TempDir dir_;
  std::filesystem::path db_path_;
  std::optional<sqlite::Connection> db_;
};

TEST_F(OpenCodeStore, ListsConversationsByUpdateTime) {
  // Without a declared type the column keeps an integer as one.
  ASSERT_TRUE(db_->execute_batch("DROP TABLE conversations; CREATE TABLE conversations "
                                 "(id TEXT PRIMARY KEY, title TEXT, created_at TEXT, updated_at)"));
  // Four rows exercise listing: two text times that parse, one that does not, and one integer.
  add_conversation("old", "'2024-03-01T12:00:00Z'");
  add_conversation("new", "'2024-03-02T12:00:00Z'");
  add_conversation("never", "'yesterday'");
  add_conversation("integer", "42");
  auto provider = make_opencode_provider(db_path_);
  auto all = provider->find_sessions({});
  ASSERT_TRUE(all.has_value());
  // Newest comes first. The text that does not parse is still listed, last, with time 0. The
  // integer row is not listed at all.
  EXPECT_THAT(testing::session_ids(*all), ElementsAre("new", "old", "never"));
  EXPECT_EQ((*all)[0].modified, testing::at_seconds(1709380800));
  // A since of one second after the epoch drops the row whose time fell to 0.
  auto since = provider->find_sessions({.since = testing::at_seconds(1)});
  EXPECT_THAT(testing::session_ids(*since), ElementsAre("new", "old"));
}

TEST_F(OpenCodeStore, ReadsToolCallsAndToolMessages) {
  add_conversation("c", "'2024-03-01T12:00:00Z'");
  // Five tool calls test argument handling. Arguments may be a JSON string or a JSON object.
  // Unparseable arguments give a Read with an empty path, or a null input for other tools. An
  // entry with only an id and no function yields no call.
  add_message("c", "assistant", "",
              quoted(R"([{"id":"1","function":{"name":"read","arguments":"{\"path\":\"a.rs\"}"}},)"
                     R"({"id":"2","function":{"name":"read","arguments":"not json"}},)"
                     R"({"id":"3","function":{"name":"todo","arguments":"not json"}},)"
                     R"({"id":"4","function":{"name":"bash","arguments":{"command":"make"}}},)"
                     R"({"id":"5"}])"),
              "NULL", "2024-03-01T12:00:01Z");
  // Two tool messages answer call 4. Only the first becomes its result. Its text starting with
  // "error:" does not mark it failed, since the expected line has no "!".
  add_message("c", "tool", "error: make failed", "NULL", "'4'", "2024-03-01T12:00:02Z");
  add_message("c", "tool", "again", "NULL", "'4'", "2024-03-01T12:00:03Z");
  // A tool_calls value that is an object, not an array, yields no calls. The row for conversation
  // "other" is not read when parsing "c".
  add_message("c", "assistant", "", quoted("{\"not\":\"an array\"}"), "NULL", "2024-03-01T12:00:04Z");
  add_message("other", "assistant", "", quoted(R"([{"function":{"name":"bash"}}])"), "NULL", "2024");
  auto provider = make_opencode_provider(db_path_);
  EXPECT_THAT(parse_calls(*provider, "c", db_path_),
              ElementsAre("Read:a.rs", "Read:", "Other:todo:null", "Bash:make -> error: make failed"));
}

TEST_F(OpenCodeStore, IsFoundFromBelowTheProjectAndReadWhateverItsSize) {
  // With the variable unset, the lookup walks up from the working directory. From src/deep it
  // finds .opencode/opencode.db at the temporary root.
  testing::ScopedEnv unset("VESK_OPENCODE_DIR", nullptr);
  testing::put_file(dir_.path(), ".opencode/notes.txt", "");
  std::filesystem::create_directories(dir_.path() / "src" / "deep");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path() / "src" / "deep");
  auto found = opencode_db_path();
  // The working directory is restored before any assertion, so a failing check cannot return with
  // it still changed.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(found, db_path_);
  {
    // When the variable names a directory without its own .opencode/opencode.db, the result is
    // nullopt. The parent directory has one, but it is not searched.
    testing::ScopedEnv empty_dir("VESK_OPENCODE_DIR", (dir_.path() / "src").string());
    EXPECT_EQ(opencode_db_path(), std::nullopt);
  }

  add_conversation("c", "'2024-03-01T12:00:00Z'");
  // Closing the connection first means the copy sees a complete file. The copy then overwrites the
  // sparse file, and truncate extends it to 600 MiB without touching SQLite's pages. The provider
  // must still list and parse it; parsing gives no calls because "c" has no messages.
  db_.reset();
  testing::make_sparse(dir_.path() / "big.db", 0);
  std::filesystem::copy_file(db_path_, dir_.path() / "big.db", std::filesystem::copy_options::overwrite_existing);
  ::truncate((dir_.path() / "big.db").c_str(), 600L * 1048576);
  auto provider = make_opencode_provider(dir_.path() / "big.db");
  auto listed = provider->find_sessions({});
  ASSERT_TRUE(listed.has_value());
  EXPECT_THAT(testing::session_ids(*listed), ElementsAre("c"));
  EXPECT_THAT(parse_calls(*provider, "c", dir_.path() / "big.db"), ElementsAre());
}

TEST_F(OpenCodeStore, ALockedDatabaseFailsInsteadOfHanging) {
  add_conversation("c", "'2024-03-01T12:00:00Z'");
  // Exclusive locking mode plus an open exclusive write transaction keeps the lock on this
  // connection. The provider's own connection then gets "database is locked" and must return that
  // error rather than wait.
  ASSERT_TRUE(db_->execute_batch("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                 "INSERT INTO conversations VALUES ('d', NULL, NULL, NULL);"));
  auto listed = make_opencode_provider(db_path_)->find_sessions({});
  ASSERT_FALSE(listed.has_value());
  EXPECT_THAT(listed.error().message(), HasSubstr("database is locked"));
  // Committing releases the lock before the fixture closes the database.
  ASSERT_TRUE(db_->execute_batch("COMMIT"));
}

TEST(CursorSessions, ReadsAComposerValue) {
  // The fixture's calls carry an empty timestamp and use the key as their session id. The third
  // tool keeps its raw name with a null input.
  auto calls = cursor_calls_from_value(testing::fixture_text("cursor/composer-value.json"), "composer.1");
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(describe_all(*calls),
              ElementsAre("Read:a.rs -> fn a() {}", "Bash:", "Other:grep_search:null", "Read:"));
  EXPECT_EQ((*calls)[0].timestamp, "");
  EXPECT_EQ((*calls)[0].session_id, "composer.1");
  struct Case {
    std::string value;
    std::size_t calls;
  };
  // A top-level array, an object without composerData, and composerData with empty conversations
  // each give zero calls and success. Only text that is not JSON is an error.
  for (const Case& c : {Case{"[1,2]", 0}, Case{R"({"other":{}})", 0}, Case{R"({"composerData":{"conversations":{}}})", 0}}) {
    auto parsed = cursor_calls_from_value(c.value, "k");
    ASSERT_TRUE(parsed.has_value()) << c.value;
    EXPECT_EQ(parsed->size(), c.calls);
  }
  auto invalid = cursor_calls_from_value("{not json", "k");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_THAT(invalid.error().message(), ::testing::StartsWith("invalid JSON in Cursor session: "));
  // An array nested 200000 levels deep must give an error result.
  EXPECT_FALSE(cursor_calls_from_value(testing::deep_array(200000), "k").has_value());
}

class CursorStore : public ::testing::Test {
 protected:
  // One key/value table. UNIQUE ON CONFLICT REPLACE makes a second put of the same key overwrite
  // the row.
  void SetUp() override {
    db_path_ = dir_.path() / "state.vscdb";
    db_.emplace(create_database(db_path_, "CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)"));
  }
  void put(const std::string& key, const std::string& value) {
    ASSERT_TRUE(db_->execute_batch("INSERT INTO cursorDiskKV VALUES (" + quoted(key) + ", " + quoted(value) + ")"));
  }

  testing::TempDir dir_;
  std::filesystem::path db_path_;
  std::optional<sqlite::Connection> db_;
};

TEST_F(CursorStore, ListsComposerKeysInDescendingOrder) {
  // Only lower-case composer keys are listed. "Composer.2" and the bubbleId row are not sessions.
  for (const char* key : {"composer.a", "composer.c", "composerData:1", "bubbleId:1", "Composer.2", "composer.b"}) {
    put(key, "{}");
  }
  auto provider = make_cursor_provider(db_path_);
  auto all = provider->find_sessions({});
  ASSERT_TRUE(all.has_value());
  // Today's "composerData:<id>" rows are named by the id; Cursor writes its keys in lower case.
  EXPECT_THAT(testing::session_ids(*all), ElementsAre("composer.c", "composer.b", "composer.a", "1"));
  // Every Cursor session's path is the database file itself.
  EXPECT_EQ((*all)[0].path, db_path_);
  EXPECT_THAT(testing::session_ids(*provider->find_sessions({.since = std::nullopt, .latest_only = true})), ElementsAre("composer.c"));
  auto future = std::chrono::system_clock::now() + std::chrono::hours(1);
  // A since an hour ahead of now leaves nothing, so no listed session is dated later than that.
  EXPECT_TRUE(provider->find_sessions({.since = future})->empty());
}

TEST_F(CursorStore, ParsesTheRowOfASession) {
  put("composer.1", testing::fixture_text("cursor/composer-value.json"));
  put("composer.bad", "{oops");
  auto provider = make_cursor_provider(db_path_);
  // The four calls match those of cursor_calls_from_value on the same fixture.
  EXPECT_EQ(parse_calls(*provider, "composer.1", db_path_).size(), 4u);
  // A key with no row gives no calls and no warning.
  EXPECT_THAT(parse_calls(*provider, "composer.missing", db_path_), ElementsAre());
  // A row holding broken JSON comes back as the single error line from parse_calls.
  EXPECT_THAT(parse_calls(*provider, "composer.bad", db_path_)[0], HasSubstr("invalid JSON in Cursor session"));
}

// A shell call as today's bubbles hold it.
std::string shell_bubble(const std::string& command, int exit_code) {
  // params and result are dumped to strings and stored as string fields, so the reader must parse
  // JSON nested inside JSON. A nonzero exitCode shows as the "!" before the output in the
  // described call.
  nlohmann::json params = {{"command", command}};
  nlohmann::json result = {{"output", "out"}, {"exitCode", exit_code}};
  return nlohmann::json{{"_v", 3},
                        {"type", 2},
                        {"createdAt", "2026-12-14T09:00:00.000Z"},
                        {"toolFormerData",
                         {{"tool", 15}, {"name", "run_terminal_command_v2"}, {"status", "completed"},
                          {"params", params.dump()}, {"result", result.dump()}}}}
      .dump();
}

// Builds a composerData value. Each header names a bubble, which the reader finds under the key
// bubbleId:<composer>:<bubble>. subComposerIds lists the composers this one started.
std::string composer(const std::vector<std::string>& bubbles, const std::vector<std::string>& subs) {
  nlohmann::json headers = nlohmann::json::array();
  for (const std::string& bubble : bubbles) headers.push_back({{"bubbleId", bubble}, {"type", 2}});
  return nlohmann::json{{"_v", 10}, {"fullConversationHeadersOnly", headers}, {"subComposerIds", subs}}.dump();
}

// A subagent's conversation is a composer of its own, listed by the one that started it: its
// calls (and those of the composers it started) are read as the parent's, and it is not a
// session of its own. Composers that list each other in a loop stay sessions of their own.
TEST_F(CursorStore, SubComposersAreReadWithTheirParent) {
  // "gone" is listed as a child but has no row; it is passed over without failing the parse.
  put("composerData:parent", composer({"b1"}, {"sub", "gone"}));
  put("bubbleId:parent:b1", shell_bubble("npm tset", 1));
  put("composerData:sub", composer({"b2"}, {"nested"}));
  put("bubbleId:sub:b2", shell_bubble("npm test", 0));
  put("composerData:nested", composer({"b3"}, {}));
  put("bubbleId:nested:b3", shell_bubble("git status", 0));
  put("composerData:loop-a", composer({}, {"loop-b"}));
  put("composerData:loop-b", composer({"b4"}, {"loop-a"}));
  put("bubbleId:loop-b:b4", shell_bubble("ls", 0));
  auto provider = make_cursor_provider(db_path_);
  auto all = provider->find_sessions({});
  ASSERT_TRUE(all.has_value());
  // sub and nested are read inside parent, so they are not listed. The two loop composers each
  // name the other as a child, so both stay listed, in descending order.
  EXPECT_THAT(testing::session_ids(*all), ElementsAre("parent", "loop-b", "loop-a"));
  SessionWarnings warnings;
  auto calls = provider->parse_session((*all)[0], warnings);
  ASSERT_TRUE(calls.has_value());
  // Calls come depth first: the parent's own bubble, then sub's, then nested's.
  EXPECT_THAT(describe_all(*calls), ElementsAre("Bash:npm tset -> !out", "Bash:npm test -> out", "Bash:git status -> out"));
  // Calls taken from child composers are labelled with the parent's session id.
  for (const SessionToolCall& call : *calls) EXPECT_EQ(call.session_id, "parent");
  // Parsing loop-a pulls in its child loop-b's call, so the loop is followed once and ends.
  EXPECT_THAT(parse_calls(*provider, "loop-a", db_path_), ElementsAre("Bash:ls -> out"));
}

TEST_F(CursorStore, ALockedOrForeignDatabaseGivesAWarningAndNoSessions) {
  put("composer.1", "{}");
  // The delete inside an open exclusive transaction holds the lock.
  ASSERT_TRUE(db_->execute_batch("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM cursorDiskKV;"));
  auto provider = make_cursor_provider(db_path_);
  ::testing::internal::CaptureStderr();
  // Unlike OpenCode's provider, the Cursor provider reports a locked database as success with no
  // sessions. A warning goes to stderr instead.
  auto listed = provider->find_sessions({});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
  EXPECT_THAT(err, ::testing::StartsWith("warning: could not query Cursor database: "));
  EXPECT_THAT(err, HasSubstr("database is locked"));
  // A failed read of one session is a warning line, not an "error:" result.
  EXPECT_THAT(parse_calls(*provider, "composer.1", db_path_),
              ElementsAre(::testing::StartsWith("warning: could not read Cursor session composer.1: ")));
  // Rolling back restores the row and releases the lock.
  ASSERT_TRUE(db_->execute_batch("ROLLBACK"));
}

TEST(CursorSessions, TheVariableNamingAMissingFileMakesCursorAbsent) {
  testing::TempDir home;
  testing::ScopedEnv home_env("HOME", home.path().string());
  // With the variable unset, the path is resolved under HOME/.config/Cursor/User/globalStorage.
  // The empty file there counts as present.
  auto default_db = testing::put_file(home.path(), ".config/Cursor/User/globalStorage/state.vscdb", "");
  {
    testing::ScopedEnv unset("VESK_CURSOR_DB_PATH", nullptr);
    EXPECT_EQ(cursor_db_path(), default_db);
  }
  testing::ScopedEnv missing("VESK_CURSOR_DB_PATH", (home.path() / "nothing.vscdb").string());
  // A variable naming a missing file gives nullopt rather than the default file, even though the
  // default exists.
  EXPECT_EQ(cursor_db_path(), std::nullopt);
}

}  // namespace
}  // namespace vesk
