// OpenCode: conversations and their messages in a SQLite database inside the project's
// ".opencode" folder.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "cmd/sessions/agent_database.hpp"
#include "cmd/sessions/opencode_time.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "cmd/sessions/tool_input_rules.hpp"
#include "util/bounded_json.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uintmax_t OPENCODE_DB_MAX_BYTES = 524288000;

constexpr std::array<ToolNameRule, 15> OPENCODE_TOOLS = {{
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

struct MessageRow {
  std::string role;
  std::optional<std::string> content;
  std::optional<std::string> tool_calls;
  std::optional<std::string> tool_call_id;
  std::string created_at;
};

std::optional<std::string> optional_text(const sqlite::Statement& row, int column) {
  if (row.column_type(column) == sqlite::ColumnType::Null) return std::nullopt;
  return row.column_text(column);
}

// Rows whose six columns are all readable (id text, the others text or NULL); an error
// while stepping ends them.
std::vector<MessageRow> readable_message_rows(sqlite::Statement& query) {
  std::vector<MessageRow> rows;
  for (;;) {
    auto step = query.step();
    if (!step || !*step) return rows;
    bool readable = column_is_text(query, 0);
    for (int column = 1; column < 6; ++column) readable = readable && column_is_text(query, column, true);
    if (!readable) continue;
    rows.push_back(MessageRow{.role = optional_text(query, 1).value_or(""),
                              .content = optional_text(query, 2),
                              .tool_calls = optional_text(query, 3),
                              .tool_call_id = optional_text(query, 4),
                              .created_at = optional_text(query, 5).value_or("")});
  }
}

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
      calls_[found->second].result = ToolResult{.content = row.content.value_or(""), .is_error = false};
      pending_.erase(found);
    }
  }

  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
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
                                     .input = tool_input_from_json(OPENCODE_TOOLS, name, args),
                                     .agent = AgentKind::OpenCode});
    std::string id = json_string_member(element, "id");
    if (!id.empty()) pending_[id] = calls_.size() - 1;
  }

  const std::string& session_id_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
};

class OpenCodeProvider final : public SessionProvider {
 public:
  explicit OpenCodeProvider(fs::path db_path) : db_path_(std::move(db_path)) {}

  AgentKind agent_kind() const override { return AgentKind::OpenCode; }

  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    auto db = open_agent_database(db_path_);
    if (!db) return std::unexpected(std::move(db.error()));
    auto query = db->prepare(
        "SELECT id, title, created_at, updated_at FROM conversations ORDER BY updated_at DESC "
        "LIMIT 100");
    if (!query) return std::unexpected(flat_database_error(query.error()));
    std::vector<SessionFile> sessions;
    for (;;) {
      auto step = query->step();
      if (!step || !*step) break;
      if (!column_is_text(*query, 0) || !column_is_text(*query, 1, true) ||
          !column_is_text(*query, 2, true) || !column_is_text(*query, 3, true)) {
        continue;
      }
      SessionTime modified(std::chrono::seconds(
          opencode_time_seconds(optional_text(*query, 3).value_or(""))));
      if (filter.since && modified < *filter.since) continue;
      sessions.push_back(SessionFile{.path = db_path_, .session_id = query->column_text(0),
                                     .modified = modified, .agent = AgentKind::OpenCode});
    }
    order_sessions(sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings&) const override {
    if (auto size = check_size_limit(db_path_, OPENCODE_DB_MAX_BYTES, "session database"); !size) {
      return std::unexpected(std::move(size.error()));
    }
    auto db = open_agent_database(db_path_);
    if (!db) return std::unexpected(std::move(db.error()));
    auto query = db->prepare(
        "SELECT id, role, content, tool_calls, tool_call_id, created_at FROM messages "
        "WHERE conversation_id = ?1 ORDER BY created_at ASC LIMIT 10000");
    if (!query) return std::unexpected(flat_database_error(query.error()));
    if (auto bound = query->bind(1, std::string_view(session.session_id)); !bound) {
      return std::unexpected(flat_database_error(bound.error()));
    }
    OpenCodeConversation conversation(session.session_id);
    for (const MessageRow& row : readable_message_rows(*query)) conversation.read(row);
    return conversation.take_calls();
  }

 private:
  fs::path db_path_;
};

bool is_database_name(const fs::path& path) {
  std::string extension = path.extension().string();
  return extension == ".sqlite3" || extension == ".sqlite" || extension == ".db";
}

std::optional<fs::path> nearest_opencode_dir() {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  if (ec) return std::nullopt;
  for (;;) {
    std::error_code dir_ec;
    if (fs::is_directory(dir / ".opencode", dir_ec)) return dir / ".opencode";
    if (!dir.has_relative_path()) return std::nullopt;
    dir = dir.parent_path();
  }
}

}  // namespace

std::optional<fs::path> opencode_db_path() {
  std::optional<fs::path> dir;
  if (auto value = utf8_env("VESK_OPENCODE_DIR")) {
    dir = fs::path(*value);
  } else {
    dir = nearest_opencode_dir();
  }
  if (!dir) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator entries(*dir, ec);
  if (ec) return std::nullopt;
  // Several databases: the first by name, so the choice does not depend on the file system.
  std::vector<fs::path> databases;
  for (fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    std::error_code file_ec;
    if (is_database_name(entries->path()) && fs::is_regular_file(entries->path(), file_ec)) {
      databases.push_back(entries->path());
    }
  }
  if (databases.empty()) return std::nullopt;
  return *std::min_element(databases.begin(), databases.end());
}

std::unique_ptr<SessionProvider> make_opencode_provider(fs::path db_path) {
  return std::make_unique<OpenCodeProvider>(std::move(db_path));
}

}  // namespace vesk
