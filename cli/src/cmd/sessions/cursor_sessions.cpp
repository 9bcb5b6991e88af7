// Cursor: conversations ("composers") are rows of the state database's key-value table,
// each value one JSON document.
#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "cmd/sessions/agent_database.hpp"
#include "cmd/sessions/session_json.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "cmd/sessions/tool_input_rules.hpp"
#include "util/bounded_json.hpp"
#include "util/clock.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uintmax_t CURSOR_DB_MAX_BYTES = 104857600;
constexpr std::size_t LISTED_ROWS = 1000;

constexpr std::array<ToolNameRule, 4> CURSOR_TOOLS = {{
    {"read_file", ToolInputKind::Read, "file_path", "path"},
    {"edit_file", ToolInputKind::Edit, "file_path", "path"},
    {"write_file", ToolInputKind::Write, "file_path", "path"},
    {"run_terminal_command", ToolInputKind::Bash, "command"},
}};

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
    if (!id.empty()) pending_[id] = calls_.size() - 1;
  }

  const std::string& session_id_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
};

// The composer keys; the values stay in the database until a session is parsed.
Result<std::vector<std::string>> composer_keys(const fs::path& db_path) {
  auto db = open_agent_database(db_path);
  if (!db) return std::unexpected(std::move(db.error()));
  auto query = db->prepare("SELECT key FROM cursorDiskKV WHERE key LIKE 'composer.%' LIMIT 1000");
  if (!query) return std::unexpected(flat_database_error(query.error()));
  std::vector<std::string> keys;
  while (keys.size() < LISTED_ROWS) {
    auto row = query->step();
    if (!row || !*row) break;
    if (column_is_text(*query, 0)) keys.push_back(query->column_text(0));
  }
  return keys;
}

class CursorProvider final : public SessionProvider {
 public:
  explicit CursorProvider(fs::path db_path) : db_path_(std::move(db_path)) {}

  AgentKind agent_kind() const override { return AgentKind::Cursor; }

  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    std::vector<SessionFile> sessions;
    auto keys = composer_keys(db_path_);
    if (!keys) {
      fmt::print(stderr, "warning: could not query Cursor database: {}\n", keys.error().message());
      return sessions;
    }
    auto modified = modification_time(db_path_);
    SessionTime time = modified ? *modified : wall_clock_now();
    if (filter.since && time < *filter.since) return sessions;
    for (std::string& key : *keys) {
      sessions.push_back(SessionFile{.path = db_path_, .session_id = std::move(key), .modified = time,
                                     .agent = AgentKind::Cursor});
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const SessionFile& a, const SessionFile& b) {
      return a.session_id > b.session_id;
    });
    if (filter.latest_only && sessions.size() > 1) sessions.resize(1);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    if (auto size = check_size_limit(db_path_, CURSOR_DB_MAX_BYTES, "database"); !size) {
      return std::unexpected(std::move(size.error()));
    }
    auto db = open_agent_database(db_path_);
    auto query = db ? db->prepare("SELECT value FROM cursorDiskKV WHERE key = ?1 LIMIT 1")
                    : Result<sqlite::Statement>(std::unexpected(db.error()));
    if (!query) {
      warnings.push_back(fmt::format("warning: could not read Cursor session {}: {}\n",
                                     session.session_id, flat_database_error(query.error()).message()));
      return std::vector<SessionToolCall>{};
    }
    if (!query->bind(1, std::string_view(session.session_id))) return std::vector<SessionToolCall>{};
    auto row = query->step();
    if (!row || !*row || !column_is_text(*query, 0)) return std::vector<SessionToolCall>{};
    return cursor_calls_from_value(query->column_text(0), session.session_id);
  }

 private:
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
