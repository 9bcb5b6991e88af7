// Gemini CLI. Two layouts are read: logs directly in the tmp folder (a JSON array of
// "tool_use" / "tool_result" entries, or one entry per line), and today's chat recordings in
// tmp/<project>/chats/session-*.jsonl: a metadata line, message records (a message written
// again replaces its earlier version), "$set" patches and "$rewindTo" cuts. Tool calls sit
// in a "gemini" message's "toolCalls", each with its own result and status. Older releases
// wrote the same recording as one JSON document, session-*.json.
#include <algorithm>
#include <array>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "cmd/sessions/session_json.hpp"
#include "cmd/sessions/session_lines.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::array<ToolNameRule, 5> GEMINI_ENTRY_TOOLS = {{
    {"read_file", ToolInputKind::Read, "file_path", "path"},
    {"write_file", ToolInputKind::Write, "file_path", "path"},
    {"edit_file", ToolInputKind::Edit, "file_path", "path"},
    {"bash", ToolInputKind::Bash, "command"},
    {"shell", ToolInputKind::Bash, "command"},
}};

constexpr std::array<ToolNameRule, 9> GEMINI_CHAT_TOOLS = {{
    {"read_file", ToolInputKind::Read, "file_path", "absolute_path"},
    {"write_file", ToolInputKind::Write, "file_path"},
    {"replace", ToolInputKind::Edit, "file_path"},
    {"edit_file", ToolInputKind::Edit, "file_path", "path"},
    {"run_shell_command", ToolInputKind::Bash, "command"},
    {"shell", ToolInputKind::Bash, "command"},
    {"glob", ToolInputKind::Glob, "pattern"},
    {"grep_search", ToolInputKind::Grep, "pattern"},
    {"search_file_content", ToolInputKind::Grep, "pattern"},
}};

const json& member_or_null(const json& object, std::string_view key) {
  static const json NONE;
  if (!object.is_object()) return NONE;
  auto found = object.find(key);
  return found == object.end() ? NONE : *found;
}

std::string joined_texts(const json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string joined;
  if (!content.is_array()) return joined;
  bool first = true;
  for (const json& block : content) {
    const json& text = member_or_null(block, "text");
    if (!text.is_string()) continue;
    if (!first) joined.push_back('\n');
    joined += text.get<std::string>();
    first = false;
  }
  return joined;
}

// A recorded call's result: function responses carry "output" (or "error") text.
std::string chat_result_text(const json& call) {
  const json& result = member_or_null(call, "result");
  std::string text;
  if (result.is_string()) {
    text = result.get<std::string>();
  } else if (result.is_array()) {
    for (const json& part : result) {
      const json& response = member_or_null(member_or_null(part, "functionResponse"), "response");
      std::string piece = json_string_member(response, "output");
      if (piece.empty()) piece = json_string_member(response, "error");
      if (piece.empty()) piece = json_string_member(part, "text");
      if (piece.empty()) continue;
      if (!text.empty()) text.push_back('\n');
      text += piece;
    }
  }
  if (text.empty()) text = json_string_member(call, "resultDisplay");
  return text;
}

// The lines Gemini CLI writes after a shell command's output; the output itself comes first
// and may hold any of them.
bool is_result_trailer_line(std::string_view line) {
  constexpr std::array<std::string_view, 6> LEADS = {"Error:", "Exit Code:", "Signal:", "Background PIDs:",
                                                     "Process Group PGID:", "</untrusted_context>"};
  return line.empty() || std::any_of(LEADS.begin(), LEADS.end(), [&](std::string_view lead) { return line.starts_with(lead); });
}

// The number on Gemini's own "Exit Code: N" line: the one among the lines after the output,
// read from the end. Releases before 0.27 wrote the line on every result ("Exit Code: 0"
// too), later ones only for a non-zero status.
std::optional<int> shell_exit_code(std::string_view text) {
  constexpr std::string_view MARK = "Exit Code: ";
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t newline = text.rfind('\n', end - 1);
    std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_result_trailer_line(line)) return std::nullopt;
    if (line.starts_with(MARK)) return leading_exit_status(line.substr(MARK.size()));
    if (newline == std::string_view::npos) return std::nullopt;
    end = newline;
  }
  return std::nullopt;
}

// A call that never ran: a policy denial or a hook's block, recorded as a tool error.
bool refused_by_gemini(std::string_view status, std::string_view text) {
  if (status != "error") return false;
  return text.find("Tool execution denied by policy") != std::string_view::npos ||
         text.find("Tool execution blocked") != std::string_view::npos;
}

// A call that has ended: one still waiting or running ("scheduled", "executing", ...) has no
// outcome yet, whatever it holds; a record without a status has one when it holds a result.
bool has_outcome(std::string_view status, const json& result) {
  if (status.empty()) return !result.is_null();
  return status == "success" || status == "error" || status == "cancelled";
}

class GeminiLog {
 public:
  explicit GeminiLog(const std::string& session_id) : session_id_(session_id) {}

  // One entry or record, whichever layout it belongs to.
  void apply(const json& value) {
    if (!value.is_object()) return;
    std::string type = json_string_member(value, "type");
    if (type == "tool_use") return add_entry_call(value);
    if (type == "tool_result") return add_entry_result(value);
    if (const json& cut = member_or_null(value, "$rewindTo"); cut.is_string()) {
      return rewind_to(cut.get<std::string>());
    }
    if (const json& patch = member_or_null(value, "$set"); patch.is_object()) {
      // A checkpoint (written after the chat is compressed) restates the kept messages; the
      // calls made before it still happened, so it adds and updates but never removes.
      if (const json& messages = member_or_null(patch, "messages"); messages.is_array()) {
        for (const json& message : messages) record_message(message);
      }
      return;
    }
    if (member_or_null(value, "id").is_string()) return record_message(value);
    // The metadata record names the session as Gemini CLI resumes it.
    if (const json& id = member_or_null(value, "sessionId"); id.is_string() && !id.get<std::string>().empty()) {
      session_id_ = id.get<std::string>();
    }
    if (const json& messages = member_or_null(value, "messages"); messages.is_array()) {
      for (const json& message : messages) record_message(message);
    }
  }

  std::vector<SessionToolCall> take_calls() {
    for (const std::string& id : message_order_) {
      auto& calls = message_calls_[id];
      std::move(calls.begin(), calls.end(), std::back_inserter(entry_calls_));
    }
    return std::move(entry_calls_);
  }

 private:
  void add_entry_call(const json& entry) {
    std::string name = json_string_member(entry, "tool");
    entry_calls_.push_back(make_call(name, "", tool_input_from_json(GEMINI_ENTRY_TOOLS, name,
                                                                      member_or_null(entry, "args"))));
    std::string id = json_string_member(entry, "id");
    entry_calls_.back().call_id = id;
    if (!id.empty()) pending_[id] = entry_calls_.size() - 1;
  }

  void add_entry_result(const json& entry) {
    auto found = pending_.find(json_string_member(entry, "tool_use_id"));
    if (found == pending_.end()) return;
    entry_calls_[found->second].result =
        ToolResult{.content = joined_texts(member_or_null(entry, "content")),
                   .is_error = member_or_null(entry, "is_error") == true,
                   .status_recorded = member_or_null(entry, "is_error").is_boolean()};
    pending_.erase(found);
  }

  void record_message(const json& message) {
    const json& id = member_or_null(message, "id");
    if (!id.is_string()) return;
    std::vector<SessionToolCall> calls;
    std::string message_time = json_string_member(message, "timestamp");
    if (const json& tool_calls = member_or_null(message, "toolCalls"); tool_calls.is_array()) {
      for (const json& call : tool_calls) {
        if (!call.is_object()) continue;
        std::string name = json_string_member(call, "name");
        std::string time = json_string_member(call, "timestamp");
        SessionToolCall record = make_call(
            name, time.empty() ? message_time : time,
            tool_input_from_json(GEMINI_CHAT_TOOLS, name, member_or_null(call, "args")));
        record.call_id = json_string_member(call, "id");
        std::string status = json_string_member(call, "status");
        if (has_outcome(status, member_or_null(call, "result"))) {
          std::string text = chat_result_text(call);
          bool failed = status == "error" || shell_exit_code(text).value_or(0) != 0;
          // "cancelled": the user declined or stopped the call; a denial or block: it never ran.
          bool refused = status == "cancelled" || refused_by_gemini(status, text);
          // A command started in the background is answered as it starts: its end is not recorded.
          bool running = !failed && !refused && member_or_null(member_or_null(call, "args"), "is_background") == true;
          record.result = ToolResult{.content = std::move(text), .is_error = failed && !refused, .refused = refused,
                                     .status_recorded = !running && (status == "success" || status == "error"),
                                     .running = running};
        }
        calls.push_back(std::move(record));
      }
    }
    auto [slot, inserted] = message_calls_.insert_or_assign(id.get<std::string>(), std::move(calls));
    if (inserted) message_order_.push_back(slot->first);
  }

  void rewind_to(const std::string& id) {
    // A cut at an unknown message drops them all, as the agent does when it resumes.
    auto cut = std::find(message_order_.begin(), message_order_.end(), id);
    if (cut == message_order_.end()) cut = message_order_.begin();
    for (auto it = cut; it != message_order_.end(); ++it) message_calls_.erase(*it);
    message_order_.erase(cut, message_order_.end());
  }

  SessionToolCall make_call(std::string name, std::string timestamp, ToolInput input) const {
    return SessionToolCall{.tool_name = std::move(name),
                           .timestamp = std::move(timestamp),
                           .session_id = session_id_,
                           .result = std::nullopt,
                           .input = std::move(input),
                           .agent = AgentKind::Gemini};
  }

  std::string session_id_;
  std::vector<SessionToolCall> entry_calls_;
  std::unordered_map<std::string, std::size_t> pending_;
  std::vector<std::string> message_order_;
  std::unordered_map<std::string, std::vector<SessionToolCall>> message_calls_;
};

bool is_chat_recording(const fs::path& path) {
  return path.filename().string().starts_with("session-") &&
         (path.extension() == ".jsonl" || path.extension() == ".json");
}

// The "sessionId" a recording names near its start (the metadata line, or the document's
// first members); empty when none is found there.
std::string recording_session_id(const fs::path& path) {
  constexpr std::size_t HEAD_BYTES = 65536;
  constexpr std::string_view KEY = "\"sessionId\"";
  std::ifstream in(path, std::ios::binary);
  std::string head(HEAD_BYTES, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t at = head.find(KEY);
  if (at == std::string::npos) return {};
  std::size_t open = head.find_first_not_of(" \t\r\n:", at + KEY.size());
  if (open == std::string::npos || head[open] != '"') return {};
  std::size_t close = head.find('"', open + 1);
  if (close == std::string::npos) return {};
  return head.substr(open + 1, close - open - 1);
}

// Resuming a session of the older ".json" form writes a ".jsonl" recording of the same
// session beside it and keeps the old file; Gemini CLI lists such a session once, by its
// id, and so is it read once here: from the ".jsonl".
void drop_resumed_documents(std::vector<SessionFile>& recordings) {
  std::unordered_set<std::string> resumed;
  for (const SessionFile& file : recordings) {
    if (file.path.extension() != ".jsonl") continue;
    if (std::string id = recording_session_id(file.path); !id.empty()) resumed.insert(std::move(id));
  }
  if (resumed.empty()) return;
  std::erase_if(recordings, [&](const SessionFile& file) {
    return file.path.extension() == ".json" && resumed.contains(recording_session_id(file.path));
  });
}

// The project a recording belongs to: Gemini CLI writes its root into ".project_root" of the
// project's folder (tmp/<project>/), which holds chats/ and the subagents' folders in it.
std::string project_root_of(const fs::path& recording, const fs::path& tmp_dir) {
  constexpr std::streamsize MAX_BYTES = 4096;
  for (fs::path dir = recording.parent_path(); !dir.empty() && dir != tmp_dir && dir != dir.parent_path();
       dir = dir.parent_path()) {
    std::ifstream in(dir / ".project_root", std::ios::binary);
    if (!in) continue;
    std::string text(static_cast<std::size_t>(MAX_BYTES), '\0');
    in.read(text.data(), MAX_BYTES);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return std::string(trim_ascii_space(text));
  }
  return {};
}

// The first byte that is not white space, or none for an empty or blank file.
std::optional<char> first_text_byte(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char c = 0;
  while (in.get(c)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return c;
  }
  return std::nullopt;
}

class GeminiProvider final : public SessionProvider {
 public:
  explicit GeminiProvider(fs::path tmp_dir) : tmp_dir_(std::move(tmp_dir)) {}

  AgentKind agent_kind() const override { return AgentKind::Gemini; }

  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    constexpr std::string_view OUTSIDE = "warning: skipping file outside gemini dir: ";
    fs::path root = containment_root(tmp_dir_);
    auto sessions = list_jsonl_sessions(tmp_dir_, root, OUTSIDE, filter, AgentKind::Gemini);
    if (!sessions) return sessions;
    std::error_code ec;
    fs::directory_iterator projects(tmp_dir_, ec);
    for (fs::directory_iterator end; !ec && projects != end; projects.increment(ec)) {
      fs::path chats = projects->path() / "chats";
      std::error_code dir_ec;
      if (!fs::is_directory(chats, dir_ec)) continue;
      auto recordings = list_session_files(chats, root, OUTSIDE, filter, AgentKind::Gemini,
                                           is_chat_recording);
      if (recordings) {
        drop_resumed_documents(*recordings);
        std::move(recordings->begin(), recordings->end(), std::back_inserter(*sessions));
      }
      // chats/<parent session>/<session>.jsonl: the recordings of a session's subagents.
      auto subagents = list_nested_jsonl_sessions(chats, "", root, OUTSIDE, filter, AgentKind::Gemini, false);
      std::move(subagents.begin(), subagents.end(), std::back_inserter(*sessions));
    }
    order_sessions(*sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    auto calls = parse_recording(session, warnings);
    if (!calls) return calls;
    std::string project = project_root_of(session.path, tmp_dir_);
    if (!project.empty() && is_valid_utf8(project)) {
      for (SessionToolCall& call : *calls) call.project = project;
    }
    return calls;
  }

 private:
  Result<std::vector<SessionToolCall>> parse_recording(const SessionFile& session, SessionWarnings& warnings) const {
    if (auto size = check_size_limit(session.path, SESSION_FILE_MAX_BYTES); !size) {
      return std::unexpected(std::move(size.error()));
    }
    GeminiLog log(session.session_id);
    if (session.path.extension() == ".json" || first_text_byte(session.path) == '[') {
      auto text = read_utf8_file(session.path, SESSION_FILE_MAX_BYTES);
      if (!text) return std::unexpected(std::move(text.error()));
      auto document = parse_session_document(trim_ascii_space(*text));
      if (!document) return std::unexpected(std::move(document.error()));
      if (document->is_array()) {
        for (const json& entry : *document) log.apply(entry);
      } else {
        log.apply(*document);
      }
      return log.take_calls();
    }
    std::size_t unparsed = 0;
    auto read = for_each_file_line(session.path, SESSION_FILE_MAX_BYTES, [&](std::string_view line) {
      std::string_view text = trim_ascii_space(line);
      if (text.empty()) return;
      if (auto value = parse_bounded_json(text)) {
        log.apply(*value);
      } else {
        ++unparsed;
      }
    });
    if (!read) return std::unexpected(std::move(read.error()));
    read->not_json = unparsed;
    warn_damaged_lines(session.path, *read, warnings);
    return log.take_calls();
  }

  fs::path tmp_dir_;
};

}  // namespace

std::optional<fs::path> gemini_tmp_dir() {
  return locate_store("VESK_GEMINI_DIR", {"GEMINI_CLI_HOME", {".gemini", "tmp"}}, {".gemini", "tmp"},
                      StoreEntry::Directory);
}

std::unique_ptr<SessionProvider> make_gemini_provider(fs::path tmp_dir) {
  return std::make_unique<GeminiProvider>(std::move(tmp_dir));
}

}  // namespace vesk
