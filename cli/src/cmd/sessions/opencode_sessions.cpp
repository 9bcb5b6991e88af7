// OpenCode: sessions in one SQLite database (before it, JSON files: opencode_storage.cpp).
// Today's store lies in the user's data folder:
// 1.x tables session / message / part, 2.x adding session_message (a session may be in
// either, or in both: the message log is read when it holds the session). The older form
// is a database of conversations and messages inside the project's ".opencode" folder.
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

#include "cmd/sessions/agent_database.hpp"
#include "cmd/sessions/opencode_messages.hpp"
#include "cmd/sessions/opencode_time.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "cmd/sessions/tool_input_rules.hpp"
#include "util/bounded_json.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Tool names of the older conversations database, where several names map to one kind: "shell" and
// "execute" are read as Bash from "command", and the file tools take "file_path" or "path".
constexpr std::array<ToolNameRule, 15> CONVERSATION_TOOLS = {{
    {"read", ToolInputKind::Read, "file_path", "path"},
    {"read_file", ToolInputKind::Read, "file_path", "path"},
    {"write", ToolInputKind::Write, "file_path", "path"},
    {"write_file", ToolInputKind::Write, "file_path", "path"},
    {"create_file", ToolInputKind::Write, "file_path", "path"},
    {"edit", ToolInputKind::Edit, "file_path", "path"},
    {"edit_file", ToolInputKind::Edit, "file_path", "path"},
    {"patch", ToolInputKind::Edit, "file_path", "path"},
    {"bash", ToolInputKind::Bash, "command"},
    {"shell", ToolInputKind::Bash, "command"},
    {"execute", ToolInputKind::Bash, "command"},
    {"glob", ToolInputKind::Glob, "pattern"},
    {"list_files", ToolInputKind::Glob, "pattern"},
    {"grep", ToolInputKind::Grep, "pattern"},
    {"search", ToolInputKind::Grep, "pattern"},
}};

// One row of the older messages table; a NULL column becomes nullopt, except role and created_at,
// which become empty strings.
struct MessageRow {
  std::string role;
  std::optional<std::string> content;
  std::optional<std::string> tool_calls;
  std::optional<std::string> tool_call_id;
  std::string created_at;
};

// Reads a column as text, or nullopt when it is SQL NULL, so an empty string and NULL stay
// distinct.
std::optional<std::string> optional_text(const sqlite::Statement& row, int column) {
  if (row.column_type(column) == sqlite::ColumnType::Null) return std::nullopt;
  return row.column_text(column);
}

// Hands over the rows whose six columns are all readable (id text, the others text or NULL),
// one at a time; an error while stepping ends them.
void for_each_readable_message_row(sqlite::Statement& query, const std::function<void(const MessageRow&)>& on_row) {
  for (;;) {
    auto step = query.step();
    // The end of the rows and a step error both end the loop, and neither is reported to the
    // caller.
    if (!step || !*step) return;
    bool readable = column_is_text(query, 0);
    // Column 0 (the id) must be text; columns 1 to 5 may be text or NULL. A row failing either
    // rule is skipped silently.
    for (int column = 1; column < 6; ++column) readable = readable && column_is_text(query, column, true);
    if (!readable) continue;
    on_row(MessageRow{.role = optional_text(query, 1).value_or(""),
                      .content = optional_text(query, 2),
                      .tool_calls = optional_text(query, 3),
                      .tool_call_id = optional_text(query, 4),
                      .created_at = optional_text(query, 5).value_or("")});
  }
}

// Pairs assistant rows' tool_calls with later tool rows by id, in the order rows are read: a tool
// row whose id no earlier assistant row announced is dropped, and each id is answered at most
// once.
class OpenCodeConversation {
 public:
  explicit OpenCodeConversation(const std::string& session_id) : session_id_(session_id) {}

  void read(const MessageRow& row) {
    if (row.role == "assistant" && row.tool_calls) {
      auto parsed = parse_bounded_json(*row.tool_calls);
      if (!parsed || !parsed->is_array()) return;
      for (const json& element : *parsed) read_call(element, row.created_at);
    } else if (row.role == "tool" && row.tool_call_id) {
      auto found = pending_.find(*row.tool_call_id);
      if (found == pending_.end()) return;
      // is_error is always false here, because no error flag of the tool row is read.
      calls_[found->second].result = ToolResult{.content = row.content.value_or(""), .is_error = false};
      pending_.erase(found);
    }
  }

  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
  // Reads one call object of the form {id, function: {name, arguments}}; arguments may be JSON
  // itself or a string holding JSON, and a string that fails to parse leaves the input null. An
  // element without "function" adds no call.
  void read_call(const json& element, const std::string& created_at) {
    if (!element.is_object() || !element.contains("function")) return;
    const json& function = element["function"];
    std::string name = json_string_member(function, "name");
    json args = nullptr;
    if (function.is_object() && function.contains("arguments")) {
      const json& arguments = function["arguments"];
      if (arguments.is_string()) {
        auto parsed = parse_bounded_json(arguments.get<std::string>());
        if (parsed) args = std::move(*parsed);
      } else {
        args = arguments;
      }
    }
    calls_.push_back(SessionToolCall{.tool_name = name,
                                     .timestamp = created_at,
                                     .session_id = session_id_,
                                     .result = std::nullopt,
                                     .input = tool_input_from_json(CONVERSATION_TOOLS, name, args),
                                     .agent = AgentKind::OpenCode});
    std::string id = json_string_member(element, "id");
    calls_.back().call_id = id;
    // A call without an id is still listed but can never receive a result.
    if (!id.empty()) pending_[id] = calls_.size() - 1;
  }

  // A reference, so the conversation must not outlive the string it was built from.
  const std::string& session_id_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
};

// The tables of the database that a reader needs, found once per operation.
struct OpenCodeTables {
  // Tables of the 1.x/2.x store; session also holds the directory column read for each call's
  // project.
  bool session = false;
  bool session_message = false;
  bool part = false;
  // Set only when both the conversations and messages tables exist.
  bool conversations = false;
  bool go_sessions = false;  // the archived Go release: sessions and messages with parts
};

// Finds which of six table names exist with one query. Both older layouts share a "messages"
// table, so a lone messages table enables neither; a step error ends the scan with what was found
// so far.
Result<OpenCodeTables> tables_of(sqlite::Connection& db) {
  auto query = db.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
      "('session', 'session_message', 'part', 'conversations', 'messages', 'sessions')");
  if (!query) return std::unexpected(flat_database_error(query.error()));
  OpenCodeTables tables;
  bool messages = false;
  bool sessions = false;
  for (;;) {
    auto step = query->step();
    if (!step || !*step) break;
    if (!column_is_text(*query, 0)) continue;
    std::string name = query->column_text(0);
    tables.session |= name == "session";
    tables.session_message |= name == "session_message";
    tables.part |= name == "part";
    tables.conversations |= name == "conversations";
    messages |= name == "messages";
    sessions |= name == "sessions";
  }
  // A database with conversations, sessions and messages sets both flags; find_sessions and
  // parse_tables then prefer conversations.
  tables.conversations = tables.conversations && messages;
  tables.go_sessions = sessions && messages;
  return tables;
}

// A row's value above it (one message or part) is skipped with a warning.
constexpr std::size_t OPENCODE_VALUE_MAX_BYTES = SESSION_FILE_MAX_BYTES;

// What reading a session's rows skipped: values that are no JSON, values over the limit.
struct RowDamage {
  std::size_t unparsed = 0;
  std::size_t too_large = 0;
};

// Runs `sql` with the session id bound and hands each row's text (column 0) and number
// (column 1, as text) to `on_row`; a text over the value limit is counted in `too_large`.
Result<void> for_each_session_row(sqlite::Connection& db, const char* sql, const std::string& session_id,
                                  const std::function<void(std::string_view, std::string)>& on_row,
                                  std::size_t* too_large = nullptr) {
  // Prepare and bind failures are returned as errors, while a step error ends the rows with
  // success. Rows whose column 0 is not text are skipped uncounted.
  auto query = db.prepare(sql);
  if (!query) return std::unexpected(flat_database_error(query.error()));
  if (auto bound = query->bind(1, std::string_view(session_id)); !bound) {
    return std::unexpected(flat_database_error(bound.error()));
  }
  for (;;) {
    auto step = query->step();
    if (!step || !*step) return {};
    if (!column_is_text(*query, 0)) continue;
    // The size is checked before the text is fetched, so an oversized value is never read into a
    // string.
    if (query->column_bytes(0) > OPENCODE_VALUE_MAX_BYTES) {
      if (too_large) ++*too_large;
      continue;
    }
    // A NULL time gives an empty string; a number arrives as its text form.
    std::string time = query->column_type(1) == sqlite::ColumnType::Null ? std::string() : query->column_text(1);
    on_row(query->column_text(0), std::move(time));
  }
}

// Reads one SQLite store whatever its layout: each operation opens the database afresh and detects
// its tables, so find_sessions and parse_session share nothing but the path.
class OpenCodeProvider final : public SessionProvider {
 public:
  explicit OpenCodeProvider(fs::path db_path) : db_path_(std::move(db_path)) {}

  AgentKind agent_kind() const override { return AgentKind::OpenCode; }

  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    auto db = open_agent_database(db_path_);
    if (!db) return std::unexpected(std::move(db.error()));
    auto tables = tables_of(*db);
    if (!tables) return std::unexpected(std::move(tables.error()));
    std::vector<SessionFile> sessions;
    // Every session updated since the filter's time: the cut is made in the query, where a
    // store of thousands of sessions keeps its old ones.
    if (tables->session) {
      // The 1.x/2.x table keeps millisecond times, so the filter bound is bound in milliseconds.
      sessions = list_timed_sessions(
          *db, "SELECT id, time_updated FROM session WHERE ?1 IS NULL OR time_updated >= ?1 ORDER BY time_updated DESC",
          filter, std::chrono::milliseconds(1));
    } else if (tables->conversations) {
      // Conversation times are text, so this layout filters in code rather than in the query.
      sessions = list_conversations(*db, filter);
    } else if (tables->go_sessions) {
      // Seconds, or milliseconds in some builds: the lower bound in seconds keeps both.
      sessions = list_timed_sessions(
          *db, "SELECT id, updated_at FROM sessions WHERE ?1 IS NULL OR updated_at >= ?1 ORDER BY updated_at DESC",
          filter, std::chrono::seconds(1));
    } else {
      // A database with none of the known layouts is an error, not an empty list.
      return fail("no OpenCode session tables in " + db_path_.string());
    }
    order_sessions(sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    auto db = open_agent_database(db_path_);
    if (!db) return std::unexpected(std::move(db.error()));
    auto tables = tables_of(*db);
    if (!tables) return std::unexpected(std::move(tables.error()));
    RowDamage damage;
    auto calls = parse_tables(*db, *tables, session, damage);
    // Warnings are added only when parsing succeeded; on an error the damage counts are dropped
    // with the calls. One damaged row gives "row", three give "rows".
    if (calls && damage.unparsed > 0) {
      warnings.push_back(fmt::format("warning: skipped {} damaged row{} (not JSON) of OpenCode session {} in {}\n",
                                     damage.unparsed, damage.unparsed == 1 ? "" : "s", session.session_id,
                                     db_path_.string()));
    }
    if (calls && damage.too_large > 0) {
      warnings.push_back(fmt::format("warning: skipped {} row{} of OpenCode session {} in {}: over the {} limit\n",
                                     damage.too_large, damage.too_large == 1 ? "" : "s", session.session_id,
                                     db_path_.string(), limit_text(OPENCODE_VALUE_MAX_BYTES)));
    }
    // Only the 1.x/2.x session table has a directory column; calls from the older layouts get no
    // project set here.
    if (calls && tables->session) {
      std::string directory = session_directory(*db, session.session_id);
      for (SessionToolCall& call : *calls) call.project = directory;
    }
    return calls;
  }

 private:
  // Picks one layout per session in a fixed order: the 2.x message log, then 1.x parts, then
  // conversations, then the Go messages. The message log wins only when it yields at least one
  // call; otherwise the parts table is read, so a session kept only in 1.x form is still found.
  // With no matching table the result is empty, not an error.
  Result<std::vector<SessionToolCall>> parse_tables(sqlite::Connection& db, const OpenCodeTables& tables,
                                                    const SessionFile& session, RowDamage& damage) const {
    std::vector<SessionToolCall> calls;
    if (tables.session_message) {
      std::vector<OpenCodeCall> message_calls;
      auto read = for_each_session_row(
          db,
          "SELECT data, time_created FROM session_message WHERE session_id = ?1 AND type = 'assistant' "
          "ORDER BY seq",
          session.session_id, [&](std::string_view data, std::string time) {
            std::vector<OpenCodeCall> more =
                opencode_message_calls(data, std::move(time), session.session_id, &damage.unparsed);
            // Calls of all assistant messages are gathered in seq order before any status is
            // restored.
            std::move(more.begin(), more.end(), std::back_inserter(message_calls));
          },
          &damage.too_large);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!message_calls.empty()) {
        if (tables.part) {
          // Lost statuses can be restored only when the 1.x part table exists; otherwise those
          // calls keep their result as read, with no recorded status.
          if (auto restored = restore_lost_status(db, session, message_calls, damage); !restored) {
            return std::unexpected(std::move(restored.error()));
          }
        }
        for (OpenCodeCall& found : message_calls) calls.push_back(std::move(found.call));
        return calls;
      }
    }
    if (tables.part) {
      auto parts = read_part_calls(db, session, damage);
      if (!parts) return std::unexpected(std::move(parts.error()));
      for (OpenCodeCall& found : *parts) calls.push_back(std::move(found.call));
      return calls;
    }
    if (tables.conversations) return parse_conversation(db, session);
    if (tables.go_sessions) {
      OpenCodeGoSession go(session.session_id);
      // Rows are read oldest first, with rowid breaking created_at ties, so each result comes
      // after the call of an earlier message it answers.
      auto read = for_each_session_row(
          db, "SELECT parts, created_at FROM messages WHERE session_id = ?1 ORDER BY created_at, rowid",
          session.session_id, [&](std::string_view parts, std::string time) { go.read_parts(parts, time); },
          &damage.too_large);
      if (!read) return std::unexpected(std::move(read.error()));
      return go.take_calls();
    }
    return calls;
  }

  // The folder the session ran in (the "directory" column of 1.x and 2.x).
  static std::string session_directory(sqlite::Connection& db, const std::string& session_id) {
    // Any error while reading gives an empty directory; the NULL second column only fills the time
    // slot that for_each_session_row reads.
    std::string directory;
    (void)for_each_session_row(db, "SELECT directory, NULL FROM session WHERE id = ?1 LIMIT 1", session_id,
                               [&](std::string_view text, std::string) { directory.assign(text); });
    return directory;
  }

  // Sessions of a table whose rows are (id text, update time integer), newest first. Today's
  // times are milliseconds; the Go release's are seconds (milliseconds in some builds).
  // `sql` takes the lower bound of the time, in `unit`, as ?1 (NULL for all).
  std::vector<SessionFile> list_timed_sessions(sqlite::Connection& db, const char* sql, const SessionFilter& filter,
                                               std::chrono::milliseconds unit) const {
    // Prepare, bind and step errors give the sessions found so far rather than an error.
    std::vector<SessionFile> sessions;
    auto query = db.prepare(sql);
    if (!query) return sessions;
    if (filter.since) {
      auto since_ms = std::chrono::duration_cast<std::chrono::milliseconds>(filter.since->time_since_epoch());
      // The bound is the filter time in whole units: a since of 1,700,000,000,123 ms binds
      // 1,700,000,000 for seconds and 1,700,000,000,123 for milliseconds.
      if (!query->bind(1, static_cast<std::int64_t>(since_ms / unit))) return sessions;
    }
    for (;;) {
      auto step = query->step();
      if (!step || !*step) break;
      if (!column_is_text(*query, 0) || query->column_type(1) != sqlite::ColumnType::Integer) continue;
      std::int64_t time = query->column_int64(1);
      // The size of the number tells the unit: 100,000,000,000 as seconds lies over three thousand
      // years after 1970, as milliseconds in 1973, so 1,700,000,000 is read as seconds and
      // 1,700,000,000,000 as milliseconds.
      SessionTime modified = time > 100000000000 ? SessionTime(std::chrono::milliseconds(time))
                                                 : SessionTime(std::chrono::seconds(time));
      // Checked again once the unit is known: a Go row kept in milliseconds always passes a bound
      // given in seconds, and only this check drops it when it is older.
      if (filter.since && modified < *filter.since) continue;
      sessions.push_back(SessionFile{.path = db_path_, .session_id = query->column_text(0),
                                     .modified = modified, .agent = AgentKind::OpenCode});
    }
    return sessions;
  }

  // updated_at is text, turned into seconds by opencode_time_seconds, with NULL read as an empty
  // string; title and created_at are only checked for type, not used.
  std::vector<SessionFile> list_conversations(sqlite::Connection& db, const SessionFilter& filter) const {
    std::vector<SessionFile> sessions;
    auto query = db.prepare(
        "SELECT id, title, created_at, updated_at FROM conversations ORDER BY updated_at DESC");
    if (!query) return sessions;
    for (;;) {
      auto step = query->step();
      if (!step || !*step) break;
      if (!column_is_text(*query, 0) || !column_is_text(*query, 1, true) ||
          !column_is_text(*query, 2, true) || !column_is_text(*query, 3, true)) {
        continue;
      }
      // The filter is applied here because the query cannot compare text times with the bound.
      SessionTime modified(std::chrono::seconds(
          opencode_time_seconds(optional_text(*query, 3).value_or(""))));
      if (filter.since && modified < *filter.since) continue;
      sessions.push_back(SessionFile{.path = db_path_, .session_id = query->column_text(0),
                                     .modified = modified, .agent = AgentKind::OpenCode});
    }
    return sessions;
  }

  // Prepare and bind failures are errors; rows are fed in created_at order, so a tool row is
  // matched only when it comes after the assistant row that announced its call.
  Result<std::vector<SessionToolCall>> parse_conversation(sqlite::Connection& db,
                                                          const SessionFile& session) const {
    auto query = db.prepare(
        "SELECT id, role, content, tool_calls, tool_call_id, created_at FROM messages "
        "WHERE conversation_id = ?1 ORDER BY created_at ASC");
    if (!query) return std::unexpected(flat_database_error(query.error()));
    if (auto bound = query->bind(1, std::string_view(session.session_id)); !bound) {
      return std::unexpected(flat_database_error(bound.error()));
    }
    OpenCodeConversation conversation(session.session_id);
    // Rows with unreadable columns are skipped without a warning, unlike the damage counted for
    // the newer layouts.
    for_each_readable_message_row(*query, [&](const MessageRow& row) { conversation.read(row); });
    return conversation.take_calls();
  }

  // Parts are read by creation time, with id breaking ties; parts that are not tool calls are
  // dropped, and rows that are not JSON or over the limit are counted in damage.
  static Result<std::vector<OpenCodeCall>> read_part_calls(sqlite::Connection& db, const SessionFile& session,
                                                           RowDamage& damage) {
    std::vector<OpenCodeCall> calls;
    auto read = for_each_session_row(
        db,
        "SELECT data, time_created FROM part WHERE session_id = ?1 ORDER BY time_created, id",
        session.session_id, [&](std::string_view data, std::string time) {
          if (auto call = opencode_part_call(data, std::move(time), session.session_id, &damage.unparsed)) {
            calls.push_back(std::move(*call));
          }
        },
        &damage.too_large);
    if (!read) return std::unexpected(std::move(read.error()));
    return calls;
  }

  // 2.x copies 1.x history into its message log without the exit status, which then lives
  // only in the 1.x part rows: a copied call takes its result from the part of the same call
  // id, else from the next unused part with the same input.
  static Result<void> restore_lost_status(sqlite::Connection& db, const SessionFile& session,
                                          std::vector<OpenCodeCall>& message_calls, RowDamage& damage) {
    // The part rows are read only when some call needs them, so a session without copied history
    // costs no extra query.
    bool any_lost = std::any_of(message_calls.begin(), message_calls.end(),
                                [](const OpenCodeCall& found) { return found.status_lost; });
    if (!any_lost) return {};
    auto parts = read_part_calls(db, session, damage);
    if (!parts) return std::unexpected(std::move(parts.error()));
    // used keeps one part from restoring the status of two calls.
    std::vector<bool> used(parts->size(), false);
    std::unordered_map<std::string, std::size_t> by_id;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      // emplace keeps the first part of a repeated id.
      if (!(*parts)[i].call_id.empty()) by_id.emplace((*parts)[i].call_id, i);
    }
    auto same_input = [](const SessionToolCall& a, const SessionToolCall& b) {
      return a.input.kind == b.input.kind && a.input.text == b.input.text;
    };
    for (OpenCodeCall& copied : message_calls) {
      if (!copied.status_lost) continue;
      std::optional<std::size_t> match;
      // The id match is tried first; when that part is already used or absent, the first unused
      // part with the same input kind and text is taken, so two copied "ls" calls take the first
      // two unused "ls" parts in order.
      if (auto found = by_id.find(copied.call_id); found != by_id.end() && !used[found->second]) {
        match = found->second;
      }
      for (std::size_t i = 0; !match && i < parts->size(); ++i) {
        if (!used[i] && same_input((*parts)[i].call, copied.call)) match = i;
      }
      // A matched part with no result leaves the call as read and stays unused for later calls;
      // the copied call always has a result, since only finished calls are flagged.
      if (!match || !(*parts)[*match].call.result) continue;
      used[*match] = true;
      // Only the error flag and whether a status was recorded are taken from the part; the content
      // from the message log stays.
      copied.call.result->is_error = (*parts)[*match].call.result->is_error;
      copied.call.result->status_recorded = (*parts)[*match].call.result->status_recorded;
    }
    return {};
  }

  fs::path db_path_;
};

// Only the extension counts, compared exactly, so ".DB" does not match.
bool is_database_name(const fs::path& path) {
  std::string extension = path.extension().string();
  return extension == ".sqlite3" || extension == ".sqlite" || extension == ".db";
}

// Walks from the working directory up to the root and returns the first ".opencode" directory; an
// error checking a level counts as not found there.
std::optional<fs::path> nearest_opencode_dir() {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  if (ec) return std::nullopt;
  for (;;) {
    std::error_code dir_ec;
    if (fs::is_directory(dir / ".opencode", dir_ec)) return dir / ".opencode";
    // The root has no relative path, which ends the walk.
    if (!dir.has_relative_path()) return std::nullopt;
    dir = dir.parent_path();
  }
}

// OPENCODE_DB (absolute, or relative to the data folder), else opencode.db in the data folder.
std::optional<fs::path> opencode_data_db() {
  // An empty OPENCODE_DB counts as unset; a relative one with no data folder gives nothing rather
  // than falling back to opencode.db, and the chosen path must exist as a regular file.
  std::optional<fs::path> data = opencode_data_dir();
  std::optional<fs::path> chosen;
  if (auto named = utf8_env("OPENCODE_DB"); named && !named->empty()) {
    fs::path path(*named);
    if (path.is_absolute()) {
      chosen = path;
    } else if (data) {
      chosen = *data / path;
    }
  } else if (data) {
    chosen = *data / "opencode.db";
  }
  std::error_code ec;
  if (!chosen || !fs::is_regular_file(*chosen, ec)) return std::nullopt;
  return chosen;
}

// A database file in `dir`: the first by name, so the choice does not depend on the file
// system.
std::optional<fs::path> database_in(const fs::path& dir) {
  // An unreadable directory gives nothing; an error while iterating ends the scan with the files
  // found so far.
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> databases;
  for (fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    std::error_code file_ec;
    if (is_database_name(entries->path()) && fs::is_regular_file(entries->path(), file_ec)) {
      databases.push_back(entries->path());
    }
  }
  if (databases.empty()) return std::nullopt;
  // The smallest path wins, so "a.db" is chosen over "b.sqlite".
  return *std::min_element(databases.begin(), databases.end());
}

}  // namespace

// XDG_DATA_HOME wins when set and non-empty, else .local/share/opencode under the home directory.
std::optional<fs::path> opencode_data_dir() {
  if (auto xdg = utf8_env("XDG_DATA_HOME"); xdg && !xdg->empty()) return fs::path(*xdg) / "opencode";
  if (auto home = home_directory()) return *home / ".local" / "share" / "opencode";
  return std::nullopt;
}

std::optional<fs::path> opencode_db_path() {
  // VESK_OPENCODE_DIR, once set, is final: a folder without a database gives nothing rather than
  // falling back to the other places.
  if (auto value = utf8_env("VESK_OPENCODE_DIR")) return database_in(fs::path(*value));
  if (auto today = opencode_data_db()) return today;
  if (auto project = nearest_opencode_dir()) return database_in(*project);
  return std::nullopt;
}

// Same order as opencode_db_path, but the JSON storage folder is tried before the project's
// .opencode folder, so the result may be a directory.
std::optional<fs::path> opencode_store_path() {
  if (auto value = utf8_env("VESK_OPENCODE_DIR")) return database_in(fs::path(*value));
  if (auto today = opencode_data_db()) return today;
  if (auto storage = opencode_storage_dir()) return storage;
  if (auto project = nearest_opencode_dir()) return database_in(*project);
  return std::nullopt;
}

// A directory is read as the JSON storage layout and anything else as a SQLite database; an error
// checking the path counts as not a directory.
std::unique_ptr<SessionProvider> make_opencode_provider(fs::path store_path) {
  std::error_code ec;
  if (fs::is_directory(store_path, ec)) return make_opencode_storage_provider(std::move(store_path));
  return std::make_unique<OpenCodeProvider>(std::move(store_path));
}

}  // namespace vesk
