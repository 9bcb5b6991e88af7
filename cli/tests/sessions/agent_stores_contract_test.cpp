// Each agent's session reader on a small store in the agent's own current format (one per
// agent, each recording the same session), found the way the agent's own environment
// variable moves it. Every call is checked: its input, whether it succeeded, its session.
#include <sqlite3.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/sessions/provider_registry.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"
#include "util/sqlite.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path STORES = fs::path(VESK_FIXTURES_DIR) / "sessions" / "agents";

constexpr const char* CURL =
    R"(curl -s -H "Authorization: token ghp_FAKEFAKEFAKEFAKEFAKEFAKEFAKEFAKE0000" https://api.github.com/user)";

// Sets variables for one test and restores them after it.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const char* name : {"VESK_PROJECTS_DIR", "VESK_CODEX_SESSIONS_DIR", "VESK_COPILOT_DIR", "VESK_GEMINI_DIR",
                             "VESK_OPENCODE_DIR", "VESK_CURSOR_DB_PATH", "CLAUDE_CONFIG_DIR", "CODEX_HOME",
                             "GEMINI_CLI_HOME", "COPILOT_HOME", "OPENCODE_DB", "XDG_DATA_HOME", "HOME"}) {
      save(name);
      ::unsetenv(name);
    }
    ::setenv("HOME", home_.path().c_str(), 1);
    for (const auto& [name, value] : values) ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void save(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  TempDir home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// "<session> <kind>:<text> ok|FAILED|no result", sorted: sessions of one store share a
// modification time only by chance, so their order is not part of the contract.
std::vector<std::string> store_calls(AgentKind agent) {
  ProviderList providers = load_providers(agent);
  if (providers.size() != 1) return {"store not found"};
  auto calls = collect_tool_calls(providers, SessionFilter{});
  if (!calls) return {"error: " + calls.error().message()};
  std::vector<std::string> lines;
  for (const SessionToolCall& call : *calls) {
    EXPECT_EQ(call.agent, agent);
    std::string outcome = !call.result ? "no result" : call.result->is_error ? "FAILED" : "ok";
    lines.push_back(fmt::format("{} {}:{} {}", call.session_id, testing::input_kind_name(call.input.kind),
                                call.input.text, outcome));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The story every store records.
std::vector<std::string> story(const std::string& session, std::vector<std::string> more = {}) {
  std::vector<std::string> lines = {
      session + " Bash:npm tset FAILED",
      session + " Bash:npm test ok",
      session + " Bash:git status ok",
      session + " Read:/home/dev/proj/src/app.js ok",
      session + " Bash:" + CURL + " ok",
  };
  lines.insert(lines.end(), more.begin(), more.end());
  std::sort(lines.begin(), lines.end());
  return lines;
}

void build_database(const fs::path& db, const fs::path& sql_file) {
  std::ifstream in(sql_file);
  std::stringstream sql;
  sql << in.rdbuf();
  auto connection = sqlite::Connection::open(db.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->execute_batch(sql.str()));
}

TEST(AgentStores, ClaudeCodeWithSubagentTranscriptInConfigDir) {
  ScopedEnv env({{"CLAUDE_CONFIG_DIR", (STORES / "claude-code/config").string()}});
  const std::string session = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  EXPECT_EQ(store_calls(AgentKind::ClaudeCode), story(session, {session + " Bash:git log --oneline -3 ok"}));
}

// Builds before 2.1.2 wrote a subagent's transcript beside the session's own; its lines
// still name the session that started it.
TEST(AgentStores, ClaudeCodeOlderSubagentTranscriptBesideTheSession) {
  TempDir config;
  fs::path project = config / "projects/-home-dev-proj";
  fs::create_directories(project);
  fs::copy_file(STORES / "claude-code/config/projects/-home-dev-proj/7c9e6679-7425-40de-944b-e07fc1f90ae7/subagents/"
                         "agent-a4f1c2e9b7d3a1f05.jsonl",
                project / "agent-a4f1c2e9b7d3a1f05.jsonl");
  ScopedEnv env({{"CLAUDE_CONFIG_DIR", config.path().string()}});
  EXPECT_EQ(store_calls(AgentKind::ClaudeCode),
            (std::vector<std::string>{"7c9e6679-7425-40de-944b-e07fc1f90ae7 Bash:git log --oneline -3 ok"}));
}

TEST(AgentStores, CodexRolloutInCodexHome) {
  ScopedEnv env({{"CODEX_HOME", (STORES / "codex/codex-home").string()}});
  EXPECT_EQ(store_calls(AgentKind::Codex), story("019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c"));
}

TEST(AgentStores, GeminiChatRecordingUnderProjectSlug) {
  ScopedEnv env({{"GEMINI_CLI_HOME", (STORES / "gemini/home").string()}});
  EXPECT_EQ(store_calls(AgentKind::Gemini), story("3f1e9b2a-6c4d-4e8f-a1b2-c3d4e5f6a7b8"));
}

// The fixture's recording and the same session in the older one-document form, as Gemini
// CLI leaves both when it resumes an older session: one session, read once.
TEST(AgentStores, GeminiSessionResumedFromTheOlderFormIsReadOnce) {
  TempDir home;
  fs::path chats = home / ".gemini/tmp/proj/chats";
  fs::create_directories(chats);
  fs::path recording = STORES / "gemini/home/.gemini/tmp/proj/chats/session-2026-12-14T09-00-3f1e9b2a.jsonl";
  fs::copy_file(recording, chats / recording.filename());
  nlohmann::json document;
  std::ifstream lines(recording);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    if (record.contains("sessionId")) document = record;
    if (record.contains("id")) document["messages"].push_back(record);
  }
  std::ofstream(chats / "session-2026-12-14T09-00-3f1e9b2a.json") << document.dump();
  ScopedEnv env({{"GEMINI_CLI_HOME", home.path().string()}});
  EXPECT_EQ(store_calls(AgentKind::Gemini), story("3f1e9b2a-6c4d-4e8f-a1b2-c3d4e5f6a7b8"));
}

// A "$set.messages" checkpoint (written after the chat is compressed) keeps only a summary;
// the calls made before it still happened.
TEST(AgentStores, GeminiCheckpointKeepsTheCallsBeforeIt) {
  TempDir home;
  fs::path chats = home / ".gemini/tmp/proj/chats";
  fs::create_directories(chats);
  fs::path copy = chats / "session-2026-12-14T09-00-3f1e9b2a.jsonl";
  fs::copy_file(STORES / "gemini/home/.gemini/tmp/proj/chats/session-2026-12-14T09-00-3f1e9b2a.jsonl", copy);
  std::ofstream(copy, std::ios::app)
      << R"({"$set":{"messages":[{"id":"summary-1","timestamp":"2026-12-14T09:10:00.000Z","type":"user","content":"summary"}]}})"
      << "\n";
  ScopedEnv env({{"GEMINI_CLI_HOME", home.path().string()}});
  EXPECT_EQ(store_calls(AgentKind::Gemini), story("3f1e9b2a-6c4d-4e8f-a1b2-c3d4e5f6a7b8"));
}

// A crash leaves a line cut inside a character: that line is lost, the session is not.
TEST(AgentStores, CopilotSessionWithADamagedLineKeepsItsOtherCalls) {
  TempDir home;
  const std::string session = "5d2c8e1f-9a3b-4c6d-8e7f-1a2b3c4d5e6f";
  fs::path events = home / "session-state" / session / "events.jsonl";
  fs::create_directories(events.parent_path());
  std::ifstream in(STORES / "copilot/copilot-home/session-state" / session / "events.jsonl");
  std::ofstream out(events);
  std::size_t number = 0;
  for (std::string line; std::getline(in, line); ++number) {
    out << line << "\n";
    if (number == 2) out << "{\"type\":\"assistant.message\",\"data\":{\"content\":\"caf\xc3\n";
  }
  out.close();
  ScopedEnv env({{"COPILOT_HOME", home.path().string()}});
  ::testing::internal::CaptureStderr();
  std::vector<std::string> calls = store_calls(AgentKind::Copilot);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, story(session));
  EXPECT_EQ(err, "warning: skipped 1 damaged line (not UTF-8) in " + events.string() + "\n");
}

TEST(AgentStores, CopilotEventsInCopilotHome) {
  ScopedEnv env({{"COPILOT_HOME", (STORES / "copilot/copilot-home").string()}});
  EXPECT_EQ(store_calls(AgentKind::Copilot), story("5d2c8e1f-9a3b-4c6d-8e7f-1a2b3c4d5e6f"));
}

TEST(AgentStores, CursorComposerAndBubbles) {
  TempDir dir;
  fs::path db = dir.path() / "state.vscdb";
  build_database(db, STORES / "cursor/state.vscdb.sql");
  ScopedEnv env({{"VESK_CURSOR_DB_PATH", db.string()}});
  EXPECT_EQ(store_calls(AgentKind::Cursor), story("2b7f4c1e-8d3a-4f6b-9c2e-5a1d7e3f9b4c"));
}

// A damaged Cursor value or OpenCode row costs its call only, and is said once for the session.
TEST(AgentStores, DamagedDatabaseValuesAreCountedAndCostOnlyTheirCall) {
  TempDir dir;
  auto damage = [](const fs::path& db, const char* sql) {
    auto connection = sqlite::Connection::open(db.string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->execute_batch(sql));
  };
  auto without_git_status = [](std::vector<std::string> calls) {
    std::erase_if(calls, [](const std::string& line) { return line.find("git status") != std::string::npos; });
    return calls;
  };
  fs::path cursor = dir.path() / "state.vscdb";
  build_database(cursor, STORES / "cursor/state.vscdb.sql");
  damage(cursor, "UPDATE cursorDiskKV SET value = '{\"_v\": 3, \"toolFormerData\": {' WHERE value LIKE '%git status%';");
  {
    ScopedEnv env({{"VESK_CURSOR_DB_PATH", cursor.string()}});
    ::testing::internal::CaptureStderr();
    std::vector<std::string> calls = store_calls(AgentKind::Cursor);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, without_git_status(story("2b7f4c1e-8d3a-4f6b-9c2e-5a1d7e3f9b4c")));
    EXPECT_EQ(err, "warning: skipped 1 damaged value (not JSON) of Cursor session 2b7f4c1e-8d3a-4f6b-9c2e-5a1d7e3f9b4c in " +
                       cursor.string() + "\n");
  }
  fs::path opencode = dir.path() / "opencode.db";
  build_database(opencode, STORES / "opencode/opencode.db.sql");
  damage(opencode, "UPDATE part SET data = '{\"type\": \"tool\", \"callID\"' WHERE data LIKE '%git status%';");
  std::vector<std::string> both = without_git_status(story("ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s"));
  std::vector<std::string> second = story("ses_4a1f2b3c5ffeR8yW2jHqT6vB1c");
  both.insert(both.end(), second.begin(), second.end());
  std::sort(both.begin(), both.end());
  ScopedEnv env({{"OPENCODE_DB", opencode.string()}});
  ::testing::internal::CaptureStderr();
  std::vector<std::string> calls = store_calls(AgentKind::OpenCode);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, both);
  EXPECT_EQ(err, "warning: skipped 1 damaged row (not JSON) of OpenCode session ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s in " +
                     opencode.string() + "\n");
}

TEST(AgentStores, OpenCodeFirstAndSecondGenerationTables) {
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::create_directories(data / "opencode");
  build_database(data / "opencode/opencode.db", STORES / "opencode/opencode.db.sql");
  std::vector<std::string> both = story("ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s");
  std::vector<std::string> second = story("ses_4a1f2b3c5ffeR8yW2jHqT6vB1c");
  both.insert(both.end(), second.begin(), second.end());
  std::sort(both.begin(), both.end());
  {
    ScopedEnv env({{"XDG_DATA_HOME", data.string()}});
    EXPECT_EQ(store_calls(AgentKind::OpenCode), both);
  }
  fs::rename(data / "opencode/opencode.db", dir.path() / "elsewhere.db");
  ScopedEnv env({{"OPENCODE_DB", (dir.path() / "elsewhere.db").string()}, {"XDG_DATA_HOME", data.string()}});
  EXPECT_EQ(store_calls(AgentKind::OpenCode), both);
}

// OpenCode 2.x copies 1.x history into its message log without the exit status; the status
// of a copied call comes from its 1.x part (by call id, else by its input).
TEST(AgentStores, OpenCodeBackfilledHistoryKeepsItsFailures) {
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::create_directories(data / "opencode");
  fs::path db_path = data / "opencode/opencode.db";
  build_database(db_path, STORES / "opencode/opencode.db.sql");
  {
    auto db = sqlite::Connection::open(db_path.string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch(R"sql(
      INSERT INTO session_message VALUES ('evt_legacy_backfill_m_1', 'ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s', 'assistant', 1,
        1797238803000, 1797238803000, '{"content": [{"type": "tool", "id": "toolu_010000000000000000000001", "name": "bash",
        "state": {"status": "completed", "input": {"command": "npm tset"}, "content": [{"type": "text", "text": "Unknown command: \"tset\""}], "structured": {}}}]}');
      INSERT INTO session_message VALUES ('evt_legacy_backfill_m_2', 'ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s', 'assistant', 2,
        1797238806000, 1797238806000, '{"content": [{"type": "tool", "id": "evt_copied_2", "name": "bash",
        "state": {"status": "completed", "input": {"command": "npm test"}, "content": [{"type": "text", "text": "ok"}], "structured": {}}}]}');
    )sql"));
  }
  ScopedEnv env({{"XDG_DATA_HOME", data.string()}});
  std::vector<std::string> expected = story("ses_4a1f2b3c5ffeR8yW2jHqT6vB1c");
  expected.push_back("ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s Bash:npm tset FAILED");
  expected.push_back("ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s Bash:npm test ok");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(store_calls(AgentKind::OpenCode), expected);
}

// Releases before the database kept JSON files under storage/ in the data folder: read when
// no database is there (a damaged file costs its own call only), and never in place of one.
TEST(AgentStores, OpenCodeJsonStorageBeforeTheDatabase) {
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::create_directories(data / "opencode");
  fs::copy(fs::path(VESK_FIXTURES_DIR) / "sessions/opencode/storage", data / "opencode/storage", fs::copy_options::recursive);
  const std::string session = "ses_4a1f2b3c4ffeQ2xZ7kLmN9pR3s";
  testing::put_file(data / "opencode/storage", "part/msg_b3c4d5e6f003AbCdEfGhIjKlMn/prt_b3c4d5e6f003zz.json", "{\"type\": \"tool\", ");
  testing::put_file(data / "opencode/storage", "message/" + session + "/msg_b3c4d5e6f007AbCdEfGhIjKlMn.json", "[");
  {
    ScopedEnv env({{"XDG_DATA_HOME", data.string()}});
    EXPECT_EQ(store_calls(AgentKind::OpenCode), story(session));
  }
  build_database(data / "opencode/opencode.db", STORES / "opencode/opencode.db.sql");
  ScopedEnv env({{"XDG_DATA_HOME", data.string()}});
  std::vector<std::string> both = story(session);
  std::vector<std::string> second = story("ses_4a1f2b3c5ffeR8yW2jHqT6vB1c");
  both.insert(both.end(), second.begin(), second.end());
  std::sort(both.begin(), both.end());
  EXPECT_EQ(store_calls(AgentKind::OpenCode), both);
  EXPECT_EQ(load_providers(AgentKind::OpenCode).size(), 1u);
}

// The archived Go release kept its database in the project's .opencode folder.
TEST(AgentStores, OpenCodeArchivedGoRelease) {
  TempDir project;
  fs::create_directories(project / ".opencode");
  {
    auto db = sqlite::Connection::open((project / ".opencode/opencode.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch(R"sql(
      CREATE TABLE sessions (id TEXT PRIMARY KEY, parent_session_id TEXT, title TEXT, message_count INTEGER,
        prompt_tokens INTEGER, completion_tokens INTEGER, cost REAL, updated_at INTEGER, created_at INTEGER);
      CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT, role TEXT, parts TEXT, model TEXT,
        created_at INTEGER, updated_at INTEGER, finished_at INTEGER);
      INSERT INTO sessions VALUES ('s1', NULL, 't', 4, 0, 0, 0, 1797238820, 1797238800);
      INSERT INTO messages VALUES ('m1', 's1', 'assistant',
        '[{"type":"tool_call","data":{"id":"c1","name":"bash","input":"{\"command\":\"npm tset\"}"}}]', 'x', 1797238803, 0, 0);
      INSERT INTO messages VALUES ('m2', 's1', 'tool',
        '[{"type":"tool_result","data":{"tool_call_id":"c1","name":"bash","content":"Unknown command\nExit code 1","is_error":true}}]', 'x', 1797238804, 0, 0);
      INSERT INTO messages VALUES ('m3', 's1', 'assistant',
        '[{"type":"tool_call","data":{"id":"c2","name":"view","input":"{\"file_path\":\"/home/dev/proj/src/app.js\"}"}}]', 'x', 1797238805, 0, 0);
      INSERT INTO messages VALUES ('m4', 's1', 'tool',
        '[{"type":"tool_result","data":{"tool_call_id":"c2","name":"view","content":"export","is_error":false}}]', 'x', 1797238806, 0, 0);
    )sql"));
  }
  ScopedEnv env({{"VESK_OPENCODE_DIR", (project / ".opencode").string()}});
  EXPECT_EQ(store_calls(AgentKind::OpenCode),
            (std::vector<std::string>{"s1 Bash:npm tset FAILED", "s1 Read:/home/dev/proj/src/app.js ok"}));
}

// A database in a project's .opencode folder that holds none of OpenCode's tables costs a
// warning for OpenCode, and every other agent's calls are still read.
TEST(AgentStores, AnUnreadableStoreHidesNoOtherAgent) {
  TempDir project;
  fs::create_directories(project / ".opencode");
  {
    auto db = sqlite::Connection::open((project / ".opencode/stray.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_batch("CREATE TABLE notes (x TEXT);"));
  }
  ScopedEnv env({{"CLAUDE_CONFIG_DIR", (STORES / "claude-code/config").string()},
                 {"VESK_OPENCODE_DIR", (project / ".opencode").string()}});
  ProviderList providers = load_providers(std::nullopt);
  ASSERT_EQ(providers.size(), 2u);
  ::testing::internal::CaptureStderr();
  auto calls = collect_tool_calls(providers, SessionFilter{});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(calls);
  EXPECT_EQ(calls->size(), 6u);
  EXPECT_NE(err.find("warning: could not read OpenCode sessions: no OpenCode session tables in"), std::string::npos)
      << err;
}

// All six stores at once: every agent's calls count, none taken for another agent's (they
// record the same commands at the same times), and each call names the project it ran in
// where the store records it (Cursor's global store does not).
TEST(AgentStores, AllSixStoresTogetherGiveTheSumOfEachAgentsCalls) {
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::create_directories(data / "opencode");
  build_database(data / "opencode/opencode.db", STORES / "opencode/opencode.db.sql");
  fs::path cursor = dir.path() / "state.vscdb";
  build_database(cursor, STORES / "cursor/state.vscdb.sql");
  ScopedEnv env({{"CLAUDE_CONFIG_DIR", (STORES / "claude-code/config").string()},
                 {"CODEX_HOME", (STORES / "codex/codex-home").string()},
                 {"GEMINI_CLI_HOME", (STORES / "gemini/home").string()},
                 {"COPILOT_HOME", (STORES / "copilot/copilot-home").string()},
                 {"VESK_CURSOR_DB_PATH", cursor.string()},
                 {"XDG_DATA_HOME", data.string()}});
  std::size_t sum = 0;
  for (AgentKind agent : {AgentKind::ClaudeCode, AgentKind::Codex, AgentKind::Copilot, AgentKind::Cursor,
                          AgentKind::Gemini, AgentKind::OpenCode}) {
    sum += store_calls(agent).size();
  }
  ProviderList providers = load_providers(std::nullopt);
  ASSERT_EQ(providers.size(), 6u);
  auto calls = collect_tool_calls(providers, SessionFilter{});
  ASSERT_TRUE(calls);
  EXPECT_EQ(sum, 36u);
  EXPECT_EQ(calls->size(), sum);
  for (const SessionToolCall& call : *calls) {
    EXPECT_EQ(call.project, call.agent == AgentKind::Cursor ? "" : "/home/dev/proj")
        << agent_display_name(call.agent) << " " << call.input.text;
  }
}

}  // namespace
}  // namespace vesk
