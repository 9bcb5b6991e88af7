// `vesk learn` over fresh stores of all six agents, each in the agent's current format and each
// holding the same two sessions: one true correction, and the calls that once made false ones
// (a successful git log whose output holds error words, a failure at a session's end followed by
// its fix at the next one's start, Cursor calls whose command is only in rawArgs).

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "run_vesk.hpp"
#include "sessions/session_test_support.hpp"
#include "util/sqlite.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::put_file;
using testing::RunResult;

// How a call ended: it ran, the user stopped it while it ran, or it never ended (the session
// was cut while the call was running).
enum class End { Ran, Interrupted, Unfinished };

// One tool call of a story. Each agent's writer turns these four fields into that agent's own
// records: the command, the exit status, the output text, and how the call ended. A default Call
// exits 0 and ran to its end.
struct Call {
  std::string command;
  int exit = 0;
  std::string output;
  End end = End::Ran;
};

// The calls are kept in the order they ran. The id starts with the agent's CLI name, so stores of
// different agents read together never share a session id.
struct StorySession {
  std::string id;
  std::vector<Call> calls;
};

// This is the output of a successful git log that still holds error words. Both git log calls of
// the story print it, so output text alone must not mark a call as failed, and the change from -3
// to -8 between two successes must not be taught.
const std::string LOG_OUTPUT = "a1b2c3 handle 'file not found' error\nerror: was printed by old build\n";

// Each session ends with a failure whose fix opens the other one: whatever order the sessions
// are read in, a scan that crosses sessions pairs them. A call the user stopped is no failure,
// and one that never ended is no fix.
std::vector<StorySession> story(const std::string& prefix) {
  // The first session's only true pair is npx tsc --noEmt (exit 1) followed by --noEmit (exit 0).
  // git stauts has exit 0 but was interrupted, so it is no failure. npm test never ended, so it is
  // no fix for npm tset. ls -z fails last and ls -a opens the second session. That session ends
  // with cargo tset failing, and cargo test opens the first one. Both of these cross a session
  // boundary, so only one correction should be found.
  return {{prefix + "-0001",
           {{"cargo test", 0, "test result: ok. 3 passed"},
            {"git log --oneline -3", 0, LOG_OUTPUT},
            {"git log --oneline -8", 0, LOG_OUTPUT},
            {"npx tsc --noEmt", 1, "error TS5023: Unknown compiler option '--noEmt'."},
            {"npx tsc --noEmit", 0, ""},
            {"git stauts -- b", 0, "", End::Interrupted},
            {"git status -- b", 0, "On branch main"},
            {"npm tset", 1, "npm error Missing script: \"tset\""},
            {"npm test", 0, "", End::Unfinished},
            {"ls -z", 2, "ls: invalid option -- 'z'"}}},
          {prefix + "-0002", {{"ls -a", 0, ".\n..\n"}, {"cargo tset", 101, "error: no such command: `tset`"}}}};
}

// The hour is 9 plus the session index and the seconds are the call index times two. For example,
// session 0, call 3 gives "2026-12-14T09:00:06.000Z". The seconds stay below 60 only while a
// session has fewer than 30 calls.
std::string time_of(std::size_t session, std::size_t call) {
  return fmt::format("2026-12-14T0{}:00:{:02}.000Z", 9 + session, call * 2);
}

// Builds JSON Lines text: each value is dumped compactly and ends with its own newline. An empty
// list gives an empty string.
std::string lines(const std::vector<json>& values) {
  std::string text;
  for (const json& value : values) text += value.dump() + "\n";
  return text;
}

// The CREATE statements of a fixture's SQL.
std::string schema_of(const std::string& fixture) {
  // Splits the fixture at ";\n". At the last statement, `end` falls back to the text's size, and
  // the +2 below then moves `at` past the end, which stops the loop.
  std::string sql = testing::fixture_text(fixture);
  std::string schema;
  std::size_t at = 0;
  while (at < sql.size()) {
    std::size_t end = sql.find(";\n", at);
    if (end == std::string::npos) end = sql.size();
    std::string statement = sql.substr(at, end - at);
    std::size_t start = statement.find("CREATE ");
    // Skipping any statement with INSERT drops the fixture's own rows. Starting at the first
    // "CREATE " cuts off comments that come before it, so the store holds only this test's rows.
    if (start != std::string::npos && statement.find("INSERT") == std::string::npos) {
      schema += statement.substr(start) + ";\n";
    }
    at = end + 2;
  }
  return schema;
}

// Opens or creates the database, runs the schema as one batch, then prepares and runs each row in
// turn. If an ASSERT fails, it returns from this helper only, at the first failing step, and the
// test is marked failed. A row with no values runs as written.
void run_sql(const fs::path& path, const std::string& schema, const std::vector<std::pair<std::string, std::vector<std::string>>>& rows) {
  auto db = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->execute_batch(schema).has_value()) << schema;
  for (const auto& [sql, values] : rows) {
    auto insert = db->prepare(sql);
    ASSERT_TRUE(insert.has_value()) << sql;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // SQLite placeholders count from 1, so value i is bound to ?(i+1). The view points into
      // `rows`, which outlives the statement.
      ASSERT_TRUE(insert->bind(static_cast<int>(i + 1), std::string_view(values[i])).has_value());
    }
    ASSERT_TRUE(insert->execute().has_value()) << sql;
  }
}

// Writes the story in the agent's store under `root`; returns the variables that point vesk at it.
std::vector<std::pair<std::string, std::string>> write_store(AgentKind agent, const fs::path& root) {
  // Every agent gets the same story. Only the session ids differ, each carrying the agent's name
  // as its prefix.
  const std::vector<StorySession> sessions = story(std::string(agent_cli_name(agent)));
  switch (agent) {
    case AgentKind::ClaudeCode: {
      for (std::size_t s = 0; s < sessions.size(); ++s) {
        std::vector<json> out;
        for (std::size_t c = 0; c < sessions[s].calls.size(); ++c) {
          const Call& call = sessions[s].calls[c];
          // The same id is written on the tool_use and on its tool_result, which is how a result
          // is matched to its command.
          const std::string id = fmt::format("toolu_{}{}", s, c);
          json base = {{"sessionId", sessions[s].id}, {"cwd", "/home/dev/proj"}, {"timestamp", time_of(s, c)}};
          json use = base;
          use["type"] = "assistant";
          use["message"] = {{"role", "assistant"},
                            {"content", {{{"type", "tool_use"}, {"id", id}, {"name", "Bash"}, {"input", {{"command", call.command}}}}}}};
          json result = base;
          result["type"] = "user";
          // A non-zero exit shows only as an "Exit code N" prefix on the text. An interruption
          // replaces the text whatever the exit, and it sets is_error just as a failure does.
          std::string content = call.exit == 0 ? call.output : fmt::format("Exit code {}\n{}", call.exit, call.output);
          if (call.end == End::Interrupted) content = "[Request interrupted by user for tool use]";
          result["message"] = {{"role", "user"},
                               {"content", {{{"type", "tool_result"}, {"tool_use_id", id}, {"content", content},
                                             {"is_error", call.exit != 0 || call.end == End::Interrupted}}}}};
          out.push_back(use);
          // An unfinished call leaves its tool_use with no result at all.
          if (call.end != End::Unfinished) out.push_back(result);
        }
        put_file(root / "claude/projects", "-home-dev-proj/" + sessions[s].id + ".jsonl", lines(out));
      }
      // The returned variable points vesk at this store in place of the real user's directory.
      return {{"CLAUDE_CONFIG_DIR", (root / "claude").string()}};
    }
    case AgentKind::Codex: {
      for (std::size_t s = 0; s < sessions.size(); ++s) {
        // Codex gets a thread id whose last digit is the session index. The story's session id is
        // not used, so only this id and the file name name the session.
        const std::string thread = fmt::format("019b1c2e-7a40-7f3d-9c1b-00000000000{}", s);
        std::vector<json> out = {{{"timestamp", time_of(s, 0)}, {"type", "session_meta"},
                                  {"payload", {{"id", thread}, {"cwd", "/home/dev/proj"}}}}};
        for (std::size_t c = 0; c < sessions[s].calls.size(); ++c) {
          const Call& call = sessions[s].calls[c];
          const std::string id = fmt::format("call_{}{}", s, c);
          out.push_back({{"timestamp", time_of(s, c)}, {"type", "response_item"},
                         {"payload", {{"type", "function_call"}, {"name", "exec_command"},
                                      {"arguments", json{{"cmd", call.command}}.dump()}, {"call_id", id}}}});
          // An unfinished call keeps its function_call but gets no output record.
          if (call.end == End::Unfinished) continue;
          // A turn the user stops gets "aborted" for each call still running.
          const std::string output =
              call.end == End::Interrupted
                  ? "aborted"
                  : fmt::format("Chunk ID: 3f2a1c\nWall time: 0.1 seconds\nProcess exited with code {}\nOriginal token "
                                "count: 9\nOutput:\n{}",
                                call.exit, call.output);
          out.push_back({{"timestamp", time_of(s, c)}, {"type", "response_item"},
                         {"payload", {{"type", "function_call_output"}, {"call_id", id}, {"output", output}}}});
        }
        put_file(root / "codex/sessions", fmt::format("2026/12/14/rollout-2026-12-14T0{}-00-00-{}.jsonl", 9 + s, thread),
                 lines(out));
      }
      return {{"CODEX_HOME", (root / "codex").string()}};
    }
    case AgentKind::Copilot: {
      for (std::size_t s = 0; s < sessions.size(); ++s) {
        // Each file opens with session.start, then one start and one complete event per call,
        // linked by toolCallId. success stays true even for a non-zero exit; only the trailing
        // "exited with exit code" text tells a failure apart. An interrupted call is the one with
        // success false.
        std::vector<json> out = {{{"type", "session.start"}, {"timestamp", time_of(s, 0)},
                                  {"data", {{"sessionId", sessions[s].id}, {"context", {{"cwd", "/home/dev/proj"}}}}}}};
        for (std::size_t c = 0; c < sessions[s].calls.size(); ++c) {
          const Call& call = sessions[s].calls[c];
          const std::string id = fmt::format("toolu_vrtx_{}{}", s, c);
          out.push_back({{"type", "tool.execution_start"}, {"timestamp", time_of(s, c)},
                         {"data", {{"toolCallId", id}, {"toolName", "bash"}, {"arguments", {{"command", call.command}}}}}});
          if (call.end == End::Unfinished) continue;
          json complete = {{"toolCallId", id}, {"success", true},
                           {"result", {{"content", fmt::format("{}\n<exited with exit code {}>", call.output, call.exit)}}}};
          if (call.end == End::Interrupted) {
            complete = {{"toolCallId", id}, {"success", false}, {"error", {{"message", "Operation cancelled by user"}}}};
          }
          out.push_back({{"type", "tool.execution_complete"}, {"timestamp", time_of(s, c)}, {"data", complete}});
        }
        put_file(root / "copilot/session-state", sessions[s].id + "/events.jsonl", lines(out));
      }
      return {{"COPILOT_HOME", (root / "copilot").string()}};
    }
    case AgentKind::Gemini: {
      for (std::size_t s = 0; s < sessions.size(); ++s) {
        // The first line is the session header. Each call is then its own gemini message carrying
        // one toolCall.
        std::vector<json> out = {{{"sessionId", sessions[s].id}, {"projectHash", "9f8e7d"}, {"startTime", time_of(s, 0)},
                                  {"kind", "main"}}};
        for (std::size_t c = 0; c < sessions[s].calls.size(); ++c) {
          const Call& call = sessions[s].calls[c];
          // Empty output is written as "(empty)". The "Exit Code" line is added only for a
          // non-zero exit, so a success carries no code.
          std::string text = "<untrusted_context>\nOutput: " + (call.output.empty() ? "(empty)" : call.output) + "\n";
          if (call.exit != 0) text += fmt::format("Exit Code: {}\n", call.exit);
          text += "Process Group PGID: 48201\n</untrusted_context>";
          json tool = {{"id", fmt::format("t{}{}", s, c)}, {"name", "run_shell_command"},
                       {"args", {{"command", call.command}}}, {"status", "success"},
                       {"result", {{{"functionResponse", {{"response", {{"output", text}}}}}}}}};
          // An interrupted call gets status cancelled and an error response. An unfinished one
          // stays executing and loses its result.
          if (call.end == End::Interrupted) {
            tool["status"] = "cancelled";
            tool["result"] = {{{"functionResponse", {{"response", {{"error", "[Operation Cancelled] Reason: User cancelled the operation."}}}}}}};
          } else if (call.end == End::Unfinished) {
            tool["status"] = "executing";
            tool.erase("result");
          }
          out.push_back({{"id", fmt::format("m{}{}", s, c)}, {"type", "gemini"}, {"timestamp", time_of(s, c)}, {"content", ""},
                         {"toolCalls", {tool}}});
        }
        put_file(root / "gemini/.gemini/tmp/proj/chats", fmt::format("session-2026-12-14T0{}-00-{}.jsonl", 9 + s, sessions[s].id),
                 lines(out));
      }
      // Both files tie the chats directory name proj back to /home/dev/proj.
      put_file(root / "gemini/.gemini", "projects.json", R"({"projects":{"/home/dev/proj":"proj"}})");
      put_file(root / "gemini/.gemini/tmp/proj", ".project_root", "/home/dev/proj");
      return {{"GEMINI_CLI_HOME", (root / "gemini").string()}};
    }
    case AgentKind::OpenCode: {
      // The project row has all its values written in the SQL, so it binds nothing.
      std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
          {"INSERT INTO project VALUES ('p1', '/home/dev/proj', 'git', NULL, NULL, NULL, 1797238800000, 1797238800000, "
           "1797238800000, '[]', NULL)",
           {}}};
      for (std::size_t s = 0; s < sessions.size(); ++s) {
        // Sessions start one hour apart in milliseconds; for example, s = 1 gives 1797242400000.
        // ?2 fills both time_created and time_updated.
        const std::string time = std::to_string(1797238800000 + s * 3600000);
        rows.push_back({"INSERT INTO session (id, project_id, slug, directory, title, version, time_created, time_updated) "
                        "VALUES (?1, 'p1', 'otter', '/home/dev/proj', 'story', '1.18.15', ?2, ?2)",
                        {sessions[s].id, time}});
        for (std::size_t c = 0; c < sessions[s].calls.size(); ++c) {
          const Call& call = sessions[s].calls[c];
          // The exit code sits in the metadata of a completed state. An interrupted call becomes
          // an error state with no exit code or output, and an unfinished one a running state.
          json part = {{"type", "tool"}, {"callID", fmt::format("toolu_{}{}", s, c)}, {"tool", "bash"},
                       {"state", {{"status", "completed"}, {"input", {{"command", call.command}}}, {"output", call.output},
                                  {"metadata", {{"output", call.output}, {"exit", call.exit}}}}}};
          if (call.end == End::Interrupted) {
            part["state"] = {{"status", "error"}, {"input", {{"command", call.command}}}, {"error", "Tool execution aborted"}};
          } else if (call.end == End::Unfinished) {
            part["state"] = {{"status", "running"}, {"input", {{"command", call.command}}}, {"time", {{"start", 1797238800000}}}};
          }
          // Calls are two seconds apart within their session. For example, s = 0 and c = 4 give
          // 1797238808000.
          const std::string at = std::to_string(1797238800000 + s * 3600000 + c * 2000);
          const std::string message = fmt::format("msg_{}{}", s, c);
          // Each call gets its own assistant message. The part row links to that message and to
          // the session by id.
          rows.push_back({"INSERT INTO message VALUES (?1, ?2, ?3, ?3, '{\"role\": \"assistant\"}')", {message, sessions[s].id, at}});
          rows.push_back({"INSERT INTO part VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
                          {fmt::format("prt_{}{}", s, c), message, sessions[s].id, at, part.dump()}});
        }
      }
      // SQLITE_OPEN_CREATE creates the file but not its parent directory.
      fs::create_directories(root / "opencode");
      run_sql(root / "opencode/opencode.db", schema_of("agents/opencode/opencode.db.sql"), rows);
      return {{"OPENCODE_DB", (root / "opencode/opencode.db").string()}};
    }
    case AgentKind::Cursor: {
      // Each call becomes a bubble row keyed by session and bubble. The composer row, written
      // after the session's calls, lists the same bubbles in call order.
      std::vector<std::pair<std::string, std::vector<std::string>>> rows;
      for (std::size_t s = 0; s < sessions.size(); ++s) {
        json headers = json::array();
        for (std::size_t c = 0; c < sessions[s].calls.size(); ++c) {
          const Call& call = sessions[s].calls[c];
          const std::string bubble = fmt::format("b{}{}", s, c);
          headers.push_back({{"bubbleId", bubble}, {"type", 2}});
          // The command only in rawArgs, params an empty object.
          json tool = {{"tool", 15}, {"name", "run_terminal_command_v2"}, {"toolCallId", "toolu_" + bubble},
                       {"status", "completed"}, {"params", "{}"},
                       {"rawArgs", json{{"command", call.command}, {"is_background", false}}.dump()},
                       {"result", json{{"output", call.output}, {"exitCode", call.exit}, {"rejected", false}}.dump()}};
          // An interrupted call has a result with no exitCode, only notInterrupted set to false.
          // An unfinished one is left loading with no result.
          if (call.end == End::Interrupted) {
            tool["result"] = json{{"output", ""}, {"rejected", false}, {"notInterrupted", false}}.dump();
          } else if (call.end == End::Unfinished) {
            tool["status"] = "loading";
            tool.erase("result");
          }
          json value = {{"_v", 3}, {"type", 2}, {"bubbleId", bubble}, {"createdAt", time_of(s, c)},
                        {"toolFormerData", tool}};
          rows.push_back({"INSERT INTO cursorDiskKV VALUES (?1, ?2)",
                          {fmt::format("bubbleId:{}:{}", sessions[s].id, bubble), value.dump()}});
        }
        // The header list gives the call order within the session. createdAt and lastUpdatedAt are
        // both the session's start in milliseconds.
        json composer = {{"_v", 10}, {"composerId", sessions[s].id}, {"fullConversationHeadersOnly", headers},
                         {"createdAt", 1797238800000 + s * 3600000}, {"lastUpdatedAt", 1797238800000 + s * 3600000}};
        rows.push_back({"INSERT INTO cursorDiskKV VALUES (?1, ?2)", {"composerData:" + sessions[s].id, composer.dump()}});
      }
      // The database file sits directly under root, so root itself must exist first.
      fs::create_directories(root);
      run_sql(root / "state.vscdb", schema_of("agents/cursor/state.vscdb.sql"), rows);
      return {{"VESK_CURSOR_DB_PATH", (root / "state.vscdb").string()}};
    }
  }
  // Reached only for an AgentKind no case names. It then returns no variables.
  return {};
}

// Keeps just what the expectations compare, plus vesk's whole printout, so a failed expectation
// can show why.
struct Learned {
  std::vector<std::string> corrections;  // "failed => fixed xN"
  std::string err;  // what vesk printed, for a failure's message
};

// Adds HOME and VESK_NOW to the given variables and puts the learn options before the caller's
// arguments. One occurrence is enough for a correction, and the 5200-week window reaches back past
// the story's times.
Learned learn(const testing::TempDir& home, std::vector<std::pair<std::string, std::string>> env,
              std::vector<std::string> args) {
  env.emplace_back("HOME", home.path().string());
  env.emplace_back("VESK_NOW", "1797300000");  // the day of the story
  args.insert(args.begin(), {"learn", "--json", "--min-occurrences", "1", "--since", "5200w"});
  RunResult run = testing::run_vesk(args, testing::with_env(env, home.path().string()));
  EXPECT_EQ(run.status, 0) << run.err;
  Learned learned{{}, run.out + run.err};
  // Output that is not a JSON object, such as an error message, leaves the list empty so the
  // expectation fails and prints err. Without this check, json::parse would throw.
  if (!run.out.starts_with("{")) return learned;
  const json report = json::parse(run.out);
  // Each correction is rendered as "failed => fixed xN", the form the expectations spell out.
  for (const json& c : report["corrections"]) {
    learned.corrections.push_back(fmt::format("{} => {} x{}", c["failed_command"].get<std::string>(),
                                              c["successful_command"].get<std::string>(), c["occurrences"].get<int>()));
  }
  return learned;
}

// All stores are written under one temporary home. Each agent is first learned alone, then all of
// them together with every agent's variable set at once.
TEST(LearnFreshStores, EveryAgentGivesItsTrueCorrectionAndNoFalseOne) {
  testing::TempDir home;
  std::vector<std::pair<std::string, std::string>> all;
  for (AgentKind agent : ALL_AGENT_KINDS) {
    const fs::path root = home.path() / "stores" / std::string(agent_cli_name(agent));
    auto env = write_store(agent, root);
    all.insert(all.end(), env.begin(), env.end());
    // --agent limits this run to the store just written.
    Learned learned = learn(home, env, {"--agent", std::string(agent_cli_name(agent))});
    EXPECT_THAT(learned.corrections, ::testing::ElementsAre("npx tsc --noEmt => npx tsc --noEmit x1"))
        << agent_cli_name(agent) << "\n" << learned.err;
  }
  // All agents at once: the same correction once per agent, none across them.
  Learned learned = learn(home, all, {});
  // With no --agent, all six stores are read. Each agent adds the same correction once, for x6. A
  // pair made across two agents' sessions would show up as an extra entry.
  EXPECT_THAT(learned.corrections, ::testing::ElementsAre("npx tsc --noEmt => npx tsc --noEmit x6")) << learned.err;
}

}  // namespace
}  // namespace vesk
