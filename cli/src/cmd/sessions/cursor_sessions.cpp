// Cursor: conversations ("composers") are rows of the state database's key-value table.
// Today's rows: "composerData:<id>" lists the conversation's bubbles in order, and each
// bubble is a row "bubbleId:<id>:<bubble>" whose toolFormerData holds a tool call with its
// arguments and result as JSON text; a subagent's conversation is a composer of its own,
// listed in its parent's "subComposerIds" and read with the parent. The older
// "composer.<id>" rows hold the whole conversation in one document.
#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/sessions/agent_database.hpp"
#include "cmd/sessions/session_json.hpp"
#include "cmd/sessions/session_lines.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "cmd/sessions/tool_input_rules.hpp"
#include "util/bounded_json.hpp"
#include "util/clock.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A value above it (one bubble or conversation document) is skipped with a warning.
constexpr std::size_t CURSOR_VALUE_MAX_BYTES = SESSION_FILE_MAX_BYTES;

constexpr std::array<ToolNameRule, 7> CURSOR_TOOLS = {{
    {"read_file", ToolInputKind::Read, "file_path", "path"},
    {"edit_file", ToolInputKind::Edit, "file_path", "path"},
    {"write_file", ToolInputKind::Write, "file_path", "path"},
    {"run_terminal_command", ToolInputKind::Bash, "command"},
    {"run_terminal_command_v2", ToolInputKind::Bash, "command"},
    {"run_terminal_cmd", ToolInputKind::Bash, "command"},
    {"read_file_v2", ToolInputKind::Read, "path", "targetFile"},
}};

constexpr std::string_view COMPOSER_DATA = "composerData:";

// The JSON value of a member holding JSON text; null when absent or invalid.
json embedded_json(const json& object, std::string_view key) {
  std::string text = json_string_member(object, key);
  if (text.empty()) return nullptr;
  std::optional<json> parsed = parse_bounded_json(text);
  return parsed ? std::move(*parsed) : json(nullptr);
}

bool background_command(const json& tool) {
  for (std::string_view member : {"params", "rawArgs"}) {
    json args = embedded_json(tool, member);
    if (args.is_object() && args.contains("is_background") && args["is_background"] == true) return true;
  }
  return false;
}

// What one bubble's tool call did: the output (or the file read), and failure from the exit
// code or the call's status (the exit code is not always stored). None while the call has not
// ended ("loading" and no result): it did neither fail nor succeed.
std::optional<ToolResult> bubble_result(const json& tool) {
  json result = embedded_json(tool, "result");
  const std::string status = json_string_member(tool, "status");
  const bool ended = status == "completed" || status == "error" || status == "cancelled";
  // A status that is not an end ("loading") keeps the call open, whatever output it holds so far.
  if (!ended && (!status.empty() || (result.is_null() && json_string_member(tool, "result").empty()))) {
    return std::nullopt;
  }
  std::string content = json_string_member(result, "output");
  if (content.empty()) content = json_string_member(result, "contents");
  if (content.empty() && result.is_null()) content = json_string_member(tool, "result");
  bool failed = status == "error";
  bool recorded = status == "error" || status == "completed";
  bool has_exit_code = false;
  if (result.is_object()) {
    auto code = result.find("exitCode");
    has_exit_code = code != result.end() && code->is_number();
    if (has_exit_code) {
      recorded = true;
      if (*code != 0) failed = true;
    }
  }
  // The user turned the command down (it never ran) or stopped it while it ran.
  bool refused = status == "cancelled" ||
                 (result.is_object() && ((result.contains("rejected") && result["rejected"] == true) ||
                                         (result.contains("notInterrupted") && result["notInterrupted"] == false)));
  // A command run in the background is "completed" once started; no exit code tells its end.
  bool running = !failed && !refused && !has_exit_code && background_command(tool);
  return ToolResult{.content = std::move(content), .is_error = failed && !refused, .refused = refused,
                    .status_recorded = recorded && !running, .running = running};
}

const json* array_member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

class CursorConversation {
 public:
  explicit CursorConversation(const std::string& session_id) : session_id_(session_id) {}

  void read_document(const json& document) {
    if (!document.is_object()) return;
    auto composer = document.find("composerData");
    if (composer == document.end() || !composer->is_object()) return;
    const json* conversations = array_member(*composer, "conversations");
    if (conversations == nullptr) return;
    for (const json& conversation : *conversations) {
      const json* messages = array_member(conversation, "messages");
      if (messages == nullptr) continue;
      for (const json& message : *messages) read_message(message);
    }
  }

  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
  void read_message(const json& message) {
    if (!message.is_object() || !message.contains("role") || !message["role"].is_string()) return;
    std::string role = message["role"].get<std::string>();
    if (role == "assistant") {
      if (const json* tool_calls = array_member(message, "tool_calls")) {
        for (const json& call : *tool_calls) read_call(call);
      }
    } else if (role == "tool") {
      auto found = pending_.find(json_string_member(message, "tool_call_id"));
      if (found == pending_.end()) return;
      calls_[found->second].result =
          ToolResult{.content = json_string_member(message, "content"), .is_error = false};
      pending_.erase(found);
    }
  }

  void read_call(const json& call) {
    if (!call.is_object() || json_string_member(call, "type") != "function") return;
    auto function = call.find("function");
    if (function == call.end()) return;
    std::string name = json_string_member(*function, "name");
    std::string arguments_text = "{}";
    if (function->is_object() && function->contains("arguments") && (*function)["arguments"].is_string()) {
      arguments_text = (*function)["arguments"].get<std::string>();
    }
    auto arguments = parse_bounded_json(arguments_text);
    calls_.push_back(SessionToolCall{
        .tool_name = name,
        .timestamp = {},
        .session_id = session_id_,
        .result = std::nullopt,
        .input = tool_input_from_json(CURSOR_TOOLS, name, arguments ? *arguments : json(nullptr)),
        .agent = AgentKind::Cursor});
    std::string id = json_string_member(call, "id");
    calls_.back().call_id = id;
    if (!id.empty()) pending_[id] = calls_.size() - 1;
  }

  const std::string& session_id_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
};

// The text ids of a composer's "subComposerIds".
std::vector<std::string> sub_composer_ids(const json& composer) {
  std::vector<std::string> ids;
  const json* listed = array_member(composer, "subComposerIds");
  if (listed == nullptr) return ids;
  for (const json& id : *listed) {
    if (id.is_string() && !id.get_ref<const std::string&>().empty()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// Which composer started each sub-composer (its subagent's own conversation).
struct ComposerParents {
  std::unordered_map<std::string, std::string> parent_of;

  // The composer at the top of the chain of parents, which a sub-composer is read with; none
  // for a composer nobody started, or one in a loop of composers (it keeps its own session).
  std::optional<std::string> root_of(const std::string& id) const {
    std::string at = id;
    for (std::size_t step = 0; step <= parent_of.size(); ++step) {
      auto parent = parent_of.find(at);
      if (parent == parent_of.end()) return at == id ? std::nullopt : std::optional<std::string>(at);
      if (parent->second == id) return std::nullopt;
      at = parent->second;
    }
    return std::nullopt;
  }
};

// The keys are read through their unique index (a key range, where LIKE would scan every
// bubble); a value Cursor stored as a BLOB is read as its text.
constexpr const char* COMPOSER_ROWS =
    "SELECT key, CAST(value AS TEXT) AS v FROM cursorDiskKV "
    "WHERE (key >= 'composerData:' AND key < 'composerData;') OR (key >= 'composer.' AND key < 'composer/')";

Result<ComposerParents> composer_parents(sqlite::Connection& db) {
  auto query = db.prepare(fmt::format(
      "SELECT key, json_extract(v, '$.subComposerIds') FROM ({}) "
      "WHERE key >= 'composerData:' AND instr(v, '\"subComposerIds\"') > 0 AND json_valid(v)",
      COMPOSER_ROWS));
  if (!query) return std::unexpected(flat_database_error(query.error()));
  ComposerParents parents;
  for (;;) {
    auto row = query->step();
    if (!row) return std::unexpected(flat_database_error(row.error()));
    if (!*row) return parents;
    if (!column_is_text(*query, 0) || !column_is_text(*query, 1)) continue;
    std::string id = query->column_text(0).substr(COMPOSER_DATA.size());
    json listed = json::object();
    if (auto subs = parse_bounded_json(query->column_text(1))) listed["subComposerIds"] = std::move(*subs);
    for (std::string& sub : sub_composer_ids(listed)) {
      if (sub != id) parents.parent_of.try_emplace(std::move(sub), id);
    }
  }
}

// A composer row: its key and, for today's rows, when Cursor last saved the conversation (in
// milliseconds; the older rows record no time).
struct ComposerRow {
  std::string key;
  std::optional<std::int64_t> saved_ms;
};

// The composers saved at or after `since_ms`, and those whose time is unknown, newest first.
// Each save moves a row to the end of the table, so the table's own order says nothing.
Result<std::vector<ComposerRow>> composer_rows(sqlite::Connection& db, std::int64_t since_ms) {
  // A time that is no number, or past what a time point holds, is unknown.
  auto query = db.prepare(fmt::format(
      "SELECT key, t FROM (SELECT key, CASE WHEN typeof(t) IN ('integer', 'real') AND t >= 0 AND t < 9e12 "
      "THEN CAST(t AS INTEGER) END AS t FROM (SELECT key, CASE WHEN key >= 'composerData:' AND json_valid(v) THEN "
      "coalesce(json_extract(v, '$.lastUpdatedAt'), json_extract(v, '$.createdAt')) END AS t FROM ({}))) "
      "WHERE t IS NULL OR t >= ?1 ORDER BY t DESC, key DESC",
      COMPOSER_ROWS));
  if (!query) return std::unexpected(flat_database_error(query.error()));
  if (auto bound = query->bind(1, since_ms); !bound) return std::unexpected(flat_database_error(bound.error()));
  std::vector<ComposerRow> rows;
  for (;;) {
    auto row = query->step();
    if (!row) return std::unexpected(flat_database_error(row.error()));
    if (!*row) return rows;
    if (!column_is_text(*query, 0)) continue;
    std::optional<std::int64_t> saved;
    if (query->column_type(1) == sqlite::ColumnType::Integer) saved = query->column_int64(1);
    rows.push_back(ComposerRow{.key = query->column_text(0), .saved_ms = saved});
  }
}

class CursorProvider final : public SessionProvider {
 public:
  explicit CursorProvider(fs::path db_path) : db_path_(std::move(db_path)) {}

  AgentKind agent_kind() const override { return AgentKind::Cursor; }

  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    std::vector<SessionFile> sessions;
    auto listed = list_composers(filter);
    if (!listed) {
      fmt::print(stderr, "warning: could not query Cursor database: {}\n", listed.error().message());
      return sessions;
    }
    return listed;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    auto db = open_agent_database(db_path_);
    auto query = db ? db->prepare("SELECT value FROM cursorDiskKV WHERE key = ?1 LIMIT 1")
                    : Result<sqlite::Statement>(std::unexpected(db.error()));
    if (!query) {
      warnings.push_back(fmt::format("warning: could not read Cursor session {}: {}\n",
                                     session.session_id, flat_database_error(query.error()).message()));
      return std::vector<SessionToolCall>{};
    }
    // The keys of the values over the limit with their sizes, said in one warning (the first
    // three named).
    std::vector<std::string> too_large;
    auto warn_too_large = [&] {
      if (too_large.empty()) return;
      std::size_t named = std::min<std::size_t>(too_large.size(), 3);
      std::string more = too_large.size() > named ? fmt::format(", +{} more", too_large.size() - named) : "";
      warnings.push_back(fmt::format("warning: skipped {} value{} of Cursor session {} in {}: over the {} limit ({}{})\n",
                                     too_large.size(), too_large.size() == 1 ? "" : "s", session.session_id,
                                     db_path_.string(), limit_text(CURSOR_VALUE_MAX_BYTES),
                                     fmt::join(too_large.begin(), too_large.begin() + static_cast<std::ptrdiff_t>(named), "; "),
                                     more));
    };
    bool older_form = session.session_id.starts_with("composer.");
    if (older_form) {
      std::optional<std::string> value = value_of(*query, session.session_id, too_large);
      warn_too_large();
      if (!value) return std::vector<SessionToolCall>{};
      return cursor_calls_from_value(*value, session.session_id);
    }
    // The conversation's own bubbles, then those of the sub-composers its subagents ran in
    // (and theirs), all under the conversation's id.
    std::vector<SessionToolCall> calls;
    std::size_t unparsed = 0;
    std::vector<std::string> composers = {session.session_id};
    std::unordered_set<std::string> seen = {session.session_id};
    for (std::size_t i = 0; i < composers.size(); ++i) {
      std::optional<std::string> value = value_of(*query, std::string(COMPOSER_DATA) + composers[i], too_large);
      if (!value) continue;
      auto composer = parse_session_document(*value);
      if (!composer) {
        if (i == 0) return fail(fmt::format("invalid JSON in Cursor session: {}", composer.error().message()));
        continue;
      }
      for (const std::string& bubble : bubble_ids(*composer)) {
        std::optional<std::string> bubble_value =
            value_of(*query, fmt::format("bubbleId:{}:{}", composers[i], bubble), too_large);
        if (!bubble_value) continue;
        if (auto call = cursor_call_from_bubble(*bubble_value, session.session_id, &unparsed)) {
          calls.push_back(std::move(*call));
        }
      }
      for (std::string& sub : sub_composer_ids(*composer)) {
        if (seen.insert(sub).second) composers.push_back(std::move(sub));
      }
    }
    warn_too_large();
    if (unparsed > 0) {
      warnings.push_back(fmt::format("warning: skipped {} damaged value{} (not JSON) of Cursor session {} in {}\n",
                                     unparsed, unparsed == 1 ? "" : "s", session.session_id, db_path_.string()));
    }
    return calls;
  }

 private:
  // The value of `key`, text or BLOB alike; one above the value limit is left in the
  // database and its size noted in `too_large`.
  static std::optional<std::string> value_of(sqlite::Statement& query, const std::string& key,
                                             std::vector<std::string>& too_large) {
    query.reset();
    if (!query.bind(1, std::string_view(key))) return std::nullopt;
    auto row = query.step();
    if (!row || !*row) return std::nullopt;
    sqlite::ColumnType type = query.column_type(0);
    if (type != sqlite::ColumnType::Text && type != sqlite::ColumnType::Blob) return std::nullopt;
    if (std::size_t size = query.column_bytes(0); size > CURSOR_VALUE_MAX_BYTES) {
      too_large.push_back(fmt::format("{}, {}", key, mebibytes(size)));
      return std::nullopt;
    }
    return query.column_text(0);
  }

  // Every composer saved since the filter's time, newest first; a sub-composer is read with the
  // composer at the top of its chain, which is listed (at the newest time of its own and its
  // sub-composers') even when it was itself saved earlier.
  Result<std::vector<SessionFile>> list_composers(const SessionFilter& filter) const {
    auto db = open_agent_database(db_path_);
    if (!db) return std::unexpected(std::move(db.error()));
    auto parents = composer_parents(*db);
    if (!parents) return std::unexpected(std::move(parents.error()));
    std::int64_t since_ms = std::numeric_limits<std::int64_t>::min();
    if (filter.since) {
      since_ms = std::chrono::duration_cast<std::chrono::milliseconds>(filter.since->time_since_epoch()).count();
    }
    auto rows = composer_rows(*db, since_ms);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // The older rows record no time: the database's own is the latest they can have.
    auto modified = modification_time(db_path_);
    SessionTime db_time = modified ? *modified : wall_clock_now();
    std::vector<SessionFile> sessions;
    std::unordered_map<std::string, std::size_t> listed;
    std::unordered_map<std::string, SessionTime> roots;
    for (ComposerRow& row : *rows) {
      SessionTime time = row.saved_ms ? SessionTime(std::chrono::milliseconds(*row.saved_ms)) : db_time;
      if (!row.saved_ms && filter.since && time < *filter.since) continue;
      // Today's conversations are named by their composer id, as Cursor names them.
      std::string id = row.key.starts_with(COMPOSER_DATA) ? row.key.substr(COMPOSER_DATA.size()) : row.key;
      if (std::optional<std::string> root = parents->root_of(id)) {
        auto [at, added] = roots.try_emplace(*root, time);
        if (!added && at->second < time) at->second = time;
        continue;
      }
      listed.emplace(id, sessions.size());
      sessions.push_back(SessionFile{.path = db_path_, .session_id = std::move(id), .modified = time,
                                     .agent = AgentKind::Cursor});
    }
    for (auto& [root, time] : roots) {
      auto found = listed.find(root);
      if (found == listed.end()) {
        sessions.push_back(SessionFile{.path = db_path_, .session_id = root, .modified = time, .agent = AgentKind::Cursor});
      } else if (sessions[found->second].modified < time) {
        sessions[found->second].modified = time;
      }
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const SessionFile& a, const SessionFile& b) {
      return a.modified != b.modified ? a.modified > b.modified : a.session_id > b.session_id;
    });
    if (filter.latest_only && sessions.size() > 1) sessions.resize(1);
    return sessions;
  }

  // The conversation's bubbles in order.
  static std::vector<std::string> bubble_ids(const json& composer) {
    std::vector<std::string> ids;
    const json* headers = array_member(composer, "fullConversationHeadersOnly");
    if (headers == nullptr) return ids;
    for (const json& header : *headers) {
      std::string id = json_string_member(header, "bubbleId");
      if (!id.empty()) ids.push_back(std::move(id));
    }
    return ids;
  }

  fs::path db_path_;
};

}  // namespace

Result<std::vector<SessionToolCall>> cursor_calls_from_value(std::string_view value,
                                                             const std::string& session_id) {
  auto document = parse_session_document(value);
  if (!document) {
    return fail(fmt::format("invalid JSON in Cursor session: {}", document.error().message()));
  }
  CursorConversation conversation(session_id);
  conversation.read_document(*document);
  return conversation.take_calls();
}

std::optional<SessionToolCall> cursor_call_from_bubble(std::string_view value, const std::string& session_id,
                                                       std::size_t* unparsed) {
  // Most bubbles are the conversation's text: only one that names a tool call is parsed.
  if (!line_may_mention(value, {"toolFormerData"})) return std::nullopt;
  std::optional<json> bubble = parse_bounded_json(value);
  if (!bubble && unparsed) ++*unparsed;
  if (!bubble || !bubble->is_object()) return std::nullopt;
  auto tool = bubble->find("toolFormerData");
  if (tool == bubble->end() || !tool->is_object()) return std::nullopt;
  std::string name = json_string_member(*tool, "name");
  // Either may be empty, or "{}" with the command in the other: params is the one the tool ran
  // with, rawArgs what the model asked for.
  ToolInput input = tool_input_from_json(CURSOR_TOOLS, name, embedded_json(*tool, "params"));
  if (input.text.empty()) {
    ToolInput raw = tool_input_from_json(CURSOR_TOOLS, name, embedded_json(*tool, "rawArgs"));
    if (!raw.text.empty()) input = std::move(raw);
  }
  return SessionToolCall{.tool_name = name,
                         .timestamp = json_string_member(*bubble, "createdAt"),
                         .session_id = session_id,
                         .result = bubble_result(*tool),
                         .input = std::move(input),
                         .agent = AgentKind::Cursor,
                         .project = {},
                         .call_id = json_string_member(*tool, "toolCallId")};
}

std::optional<fs::path> cursor_db_path() {
  std::optional<fs::path> chosen;
  if (auto value = utf8_env("VESK_CURSOR_DB_PATH")) {
    chosen = fs::path(*value);
  } else if (auto home = home_directory()) {
    chosen = agent_config_dir(AgentKind::Cursor, *home) / "User" / "globalStorage" / "state.vscdb";
  }
  std::error_code ec;
  if (!chosen || !fs::is_regular_file(*chosen, ec)) return std::nullopt;
  return chosen;
}

std::unique_ptr<SessionProvider> make_cursor_provider(fs::path db_path) {
  return std::make_unique<CursorProvider>(std::move(db_path));
}

}  // namespace vesk
