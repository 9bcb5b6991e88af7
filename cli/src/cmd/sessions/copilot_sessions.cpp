// Copilot CLI: one JSON-lines event log per session, session-state/<id>/events.jsonl, with
// tool.execution_start / tool.execution_complete events. Older builds wrote a flat
// session-state/<id>.jsonl of tool_use / tool_result lines, optionally after a "---" front
// matter.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "cmd/sessions/session_lines.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// The first five names are the tool names of the flat tool_use logs and the last three of the
// event logs; both formats look up this one table.
constexpr std::array<ToolNameRule, 8> COPILOT_TOOLS = {{
    {"readFile", ToolInputKind::Read, "path"},
    {"writeFile", ToolInputKind::Write, "path"},
    {"editFile", ToolInputKind::Edit, "path"},
    {"bash", ToolInputKind::Bash, "command"},
    {"powershell", ToolInputKind::Bash, "command"},
    {"view", ToolInputKind::Read, "path"},
    {"edit", ToolInputKind::Edit, "path"},
    {"create", ToolInputKind::Write, "path"},
}};

// The status on the last line of a shell result: "<exited with exit code N>", or
// "<shellId: S completed with exit code N>" for an asynchronous shell.
std::optional<int> shell_exit_code(std::string_view content) {
  std::size_t end = content.find_last_not_of(" \t\r\n");
  // Trailing blanks are skipped first; content that is empty or does not end in '>' has no status
  // line.
  if (end == std::string_view::npos || content[end] != '>') return std::nullopt;
  std::size_t open = content.rfind('<', end);
  if (open == std::string_view::npos) return std::nullopt;
  // The marker runs from '<' up to but not including '>'. Example: "ls\n<exited with exit code
  // 2>\n" gives "<exited with exit code 2", and the digits after "exit code " give 2.
  std::string_view marker = content.substr(open, end - open);
  constexpr std::string_view MARK = "exit code ";
  std::size_t at = marker.rfind(MARK);
  // Only the two known markers count, so other text that happens to end in "<… exit code N>"
  // yields no status.
  if (at == std::string_view::npos || !(marker.starts_with("<exited with") || marker.starts_with("<shellId:"))) {
    return std::nullopt;
  }
  return leading_exit_status(marker.substr(at + MARK.size()));
}

// Reads both Copilot formats from the same line stream, the event lines through read_event and the
// flat tool_use / tool_result lines directly, pairing each call with its result by id.
class CopilotLog {
 public:
  explicit CopilotLog(const std::string& session_id) : session_id_(session_id) {}

  std::size_t unparsed_lines() const { return parser_.failures(); }

  void read_line(std::string_view raw_line) {
    std::string_view line = trim_ascii_space(raw_line);
    // Unlike the other formats, session.start lines pass the filter too, because they carry the
    // session id and cwd that later calls take.
    if (line.empty() || !line_may_mention(line, {"\"tool_", "\"tool.execution_", "session.start"})) return;
    auto object = parser_.parse_object(line);
    if (!object) return;
    std::string_view type = object_string(*object, "type");
    if (type.starts_with("tool.execution_") || type == "session.start") {
      simdjson::dom::object data;
      // An event without a data object is dropped, even one whose type matched.
      if (!object->at_key("data").get_object().get(data)) read_event(type, data, object_string(*object, "timestamp"));
      return;
    }
    if (type == "tool_use") {
      std::string_view name = object_string(*object, "toolName");
      calls_.push_back(SessionToolCall{
          .tool_name = std::string(name),
          .timestamp = std::string(object_string(*object, "timestamp")),
          .session_id = session_id_,
          .result = std::nullopt,
          .input = tool_input_from_element(COPILOT_TOOLS, name, object->at_key("toolArgs")),
          .agent = AgentKind::Copilot,
          .project = cwd_});
      std::string_view id = object_string(*object, "id");
      calls_.back().call_id = id;
      // The pending map keeps the call's index, since the vector may reallocate; an empty id
      // leaves the call without a result.
      if (!id.empty()) pending_[std::string(id)] = calls_.size() - 1;
    } else if (type == "tool_result") {
      auto found = pending_.find(std::string(object_string(*object, "toolUseId")));
      if (found == pending_.end()) return;
      calls_[found->second].result =
          ToolResult{.content = std::string(object_string(*object, "content")),
                     .is_error = object_string(*object, "resultType") == "error",
                     .status_recorded = !object_string(*object, "resultType").empty()};
      pending_.erase(found);
    }
  }

  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
  void read_event(std::string_view type, const simdjson::dom::object& data, std::string_view timestamp) {
    if (type == "session.start") {
      std::string_view id = object_string(data, "sessionId");
      // The id is held as an owned copy because of this line, and only calls read after
      // session.start take the new id. cwd_ is assigned even when the event has no cwd, which
      // clears it.
      if (!id.empty()) session_id_ = id;
      cwd_.assign(element_string(data["context"]["cwd"]));
    } else if (type == "tool.execution_start") {
      std::string_view name = object_string(data, "toolName");
      calls_.push_back(SessionToolCall{
          .tool_name = std::string(name),
          .timestamp = std::string(timestamp),
          .session_id = session_id_,
          .result = std::nullopt,
          .input = tool_input_from_element(COPILOT_TOOLS, name, data.at_key("arguments")),
          .agent = AgentKind::Copilot,
          .project = cwd_});
      std::string_view id = object_string(data, "toolCallId");
      calls_.back().call_id = id;
      if (!id.empty()) {
        pending_[std::string(id)] = calls_.size() - 1;
        // An asynchronous or detached shell is answered while it runs on.
        if (element_string(data["arguments"]["mode"]) == "async" ||
            element_bool(data["arguments"]["detach"], false)) {
          background_.insert(std::string(id));
        }
      }
    } else if (type == "tool.execution_complete") {
      auto found = pending_.find(std::string(object_string(data, "toolCallId")));
      if (found == pending_.end()) return;
      std::string content(element_string(data["result"]["content"]));
      // A call that failed outright may carry its text only under error.message.
      if (content.empty()) content = element_string(data["error"]["message"]);
      // "success" stays true for a shell command that failed: its status line decides.
      std::optional<int> code = shell_exit_code(content);
      // Example: content ending "<exited with exit code 1>" with success true gives failed = true.
      // With no status line, success false gives failed = true, and a missing success gives failed
      // = false with recorded = false.
      bool failed = code ? *code != 0 : !element_bool(data.at_key("success"), true);
      bool recorded = code || element_is_bool(data.at_key("success"));
      // Running applies only to a call started async or detached that has neither an exit status
      // nor a failure; such a call keeps no final status.
      bool running = !code && !failed && background_.erase(found->first) > 0;
      calls_[found->second].result = ToolResult{
          .content = std::move(content), .is_error = failed, .status_recorded = recorded && !running, .running = running};
      pending_.erase(found);
    }
  }

  std::string session_id_;
  std::string cwd_;
  JsonLineParser parser_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
  std::unordered_set<std::string> background_;  // ids of asynchronous shells not yet answered
};

// Feeds the lines after a leading "---" block to the log. Until the closing line (a later
// line beginning "---") the block is held back; a block never closed means the file has no
// front matter, and the caller reads the file again whole.
class FrontMatterSkipper {
 public:
  // BeforeText covers the blank lines before the first text line, InFrontMatter the held-back
  // block, and Body everything passed to the log.
  enum class State { BeforeText, InFrontMatter, Body };

  explicit FrontMatterSkipper(CopilotLog& log) : log_(log) {}

  void read_line(std::string_view line) {
    switch (state_) {
      case State::Body: log_.read_line(line); return;
      case State::BeforeText: {
        std::string_view text = trim_leading(line);
        // Leading blank lines are passed on, and the log drops them as empty.
        if (text.empty()) {
          log_.read_line(line);
          return;
        }
        // A first text line that does not begin "---" means there is no front matter, and every
        // line from here goes to the log.
        if (!text.starts_with("---")) {
          state_ = State::Body;
          log_.read_line(line);
          return;
        }
        // The rest after "---", blanks dropped: when empty, the next line opens the block.
        opened_ = !trim_blanks(text.substr(3)).empty();
        state_ = State::InFrontMatter;
        return;
      }
      case State::InFrontMatter:
        // The closing line must begin "---" at its first character, and anything after those three
        // characters goes to the log as a line of its own.
        if (opened_ && line.starts_with("---")) {
          state_ = State::Body;
          log_.read_line(line.substr(3));
          return;
        }
        opened_ = true;  // the block's first line can never close it
        return;
    }
  }

  // True when the file ended inside the block, so every line after the opening "---" was held
  // back.
  bool unclosed() const { return state_ == State::InFrontMatter; }

 private:
  // This trim also drops newline, vertical tab and form feed, so a text line that holds only these
  // counts as blank.
  static std::string_view trim_leading(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\n\r\v\f");
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
  }
  // This trim drops only space, tab and carriage return.
  static std::string_view trim_blanks(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
  }

  CopilotLog& log_;
  State state_ = State::BeforeText;
  bool opened_ = false;
};

class CopilotProvider final : public SessionProvider {
 public:
  explicit CopilotProvider(fs::path session_dir) : session_dir_(std::move(session_dir)) {}

  AgentKind agent_kind() const override { return AgentKind::Copilot; }

  // Flat <id>.jsonl files sit directly in the folder, and event logs sit one folder down as
  // <id>/events.jsonl.
  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    fs::path root = containment_root(session_dir_);
    auto sessions = list_jsonl_sessions(session_dir_, root, OUTSIDE, filter, AgentKind::Copilot);
    // A failure to list the top folder is returned as is; failures below it are skipped.
    if (!sessions) return sessions;
    std::error_code ec;
    fs::directory_iterator entries(session_dir_, ec);
    // The loop stops at the first directory error, whether from opening the folder or from
    // stepping on, and keeps the sessions found so far.
    for (fs::directory_iterator end; !ec && entries != end; entries.increment(ec)) {
      std::error_code dir_ec;
      if (!entries->is_directory(dir_ec)) continue;
      auto events = list_session_files(entries->path(), root, OUTSIDE, filter, AgentKind::Copilot,
                                       [](const fs::path& path) { return path.filename() == "events.jsonl"; });
      if (!events) continue;
      for (SessionFile& file : *events) {
        // For an event log the session id is the folder's name, since every such file is named
        // events.jsonl.
        file.session_id = entries->path().filename().string();
        sessions->push_back(std::move(file));
      }
    }
    order_sessions(*sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    CopilotLog log(session.session_id);
    FrontMatterSkipper skipper(log);
    auto read = for_each_session_line(session.path,
                                      [&](std::string_view line) { skipper.read_line(line); });
    if (!read) return std::unexpected(std::move(read.error()));
    // A block that was closed, or a file that never opened one, needs only this first pass.
    if (!skipper.unclosed()) {
      read->not_json = log.unparsed_lines();
      warn_damaged_lines(session.path, *read, warnings);
      return log.take_calls();
    }
    // The second pass uses a fresh log, so the calls from the first pass are neither kept nor
    // counted twice, and warnings come from this pass only.
    CopilotLog whole(session.session_id);
    read = for_each_file_line(session.path, SESSION_FILE_MAX_BYTES,
                              [&](std::string_view line) { whole.read_line(line); });
    if (!read) return std::unexpected(std::move(read.error()));
    read->not_json = whole.unparsed_lines();
    warn_damaged_lines(session.path, *read, warnings);
    return whole.take_calls();
  }

 private:
  static constexpr std::string_view OUTSIDE = "warning: skipping file outside session dir: ";
  fs::path session_dir_;
};

}  // namespace

std::optional<fs::path> copilot_session_dir() {
  // The candidates are the VESK_COPILOT_DIR variable, the session-state folder under COPILOT_HOME,
  // and .copilot/session-state, and the entry found must be a directory.
  return locate_store("VESK_COPILOT_DIR", {"COPILOT_HOME", {"session-state"}}, {".copilot", "session-state"},
                      StoreEntry::Directory);
}

std::unique_ptr<SessionProvider> make_copilot_provider(fs::path session_dir) {
  return std::make_unique<CopilotProvider>(std::move(session_dir));
}

}  // namespace vesk
