// Claude Code: one JSON-lines transcript per conversation, in a folder per project; the
// subagents of a conversation write their own transcripts in <session>/subagents/.
#include <array>
#include <unordered_map>

#include "cmd/sessions/session_lines.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// PowerShell is the shell tool on Windows, with Bash's fields.
constexpr std::array<ToolNameRule, 7> CLAUDE_TOOLS = {{
    {"Read", ToolInputKind::Read, "file_path"},
    {"Write", ToolInputKind::Write, "file_path"},
    {"Edit", ToolInputKind::Edit, "file_path"},
    {"Bash", ToolInputKind::Bash, "command"},
    {"PowerShell", ToolInputKind::Bash, "command"},
    {"Glob", ToolInputKind::Glob, "pattern"},
    {"Grep", ToolInputKind::Grep, "pattern"},
}};

// Collects the tool calls of one transcript, fed line by line through read_line, and pairs each
// call with its later result by the call's id.
class ClaudeTranscript {
 public:
  // The id is held by reference, so the string passed in must outlive the transcript;
  // parse_session passes the SessionFile's own id.
  explicit ClaudeTranscript(const std::string& session_id) : session_id_(session_id) {}

  // Counts only the lines that reached the parser and failed there; lines skipped before parsing
  // never add to it.
  std::size_t unparsed_lines() const { return parser_.failures(); }

  void read_line(std::string_view raw_line) {
    std::string_view line = trim_ascii_space(raw_line);
    // Blank lines and lines that line_may_mention rules out are never parsed, which keeps the JSON
    // parser off most of a long transcript.
    if (line.empty() || !line_may_mention(line, {"\"tool_"})) return;
    auto object = parser_.parse_object(line);
    if (!object) return;
    std::string_view type = object_string(*object, "type");
    bool assistant = type == "assistant";
    // Calls come only from assistant lines and results only from user lines; every other line type
    // is dropped here.
    if (!assistant && type != "user") return;
    simdjson::dom::array content;
    // `get` reports failure as a true error code, so a line without a message.content array is
    // skipped.
    if ((*object)["message"]["content"].get_array().get(content)) return;
    std::string_view timestamp = object_string(*object, "timestamp");
    // A subagent's lines name the conversation that started it.
    std::string_view line_session = object_string(*object, "sessionId");
    // Set on each line, so every call takes the session and cwd of the line that made it; a line
    // without sessionId falls back to the file's own id.
    line_session_.assign(line_session.empty() ? std::string_view(session_id_) : line_session);
    line_cwd_.assign(object_string(*object, "cwd"));
    for (simdjson::dom::element block : content) {
      simdjson::dom::object block_object;
      if (block.get_object().get(block_object)) continue;
      std::string_view block_type = object_string(block_object, "type");
      if (assistant && block_type == "tool_use") {
        add_call(block_object, timestamp);
      } else if (!assistant && block_type == "tool_result") {
        add_result(block_object);
      }
    }
  }

  // Moves the calls out, so a second call returns an empty vector.
  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
  // The timestamp is the enclosing line's, shared by every tool_use block on that line.
  void add_call(const simdjson::dom::object& block, std::string_view timestamp) {
    std::string_view name = object_string(block, "name");
    calls_.push_back(SessionToolCall{
        .tool_name = std::string(name),
        .timestamp = std::string(timestamp),
        .session_id = line_session_,
        .result = std::nullopt,
        .input = tool_input_from_element(CLAUDE_TOOLS, name, block.at_key("input")),
        .agent = AgentKind::ClaudeCode,
        .project = line_cwd_});
    std::string_view id = object_string(block, "id");
    calls_.back().call_id = id;
    bool background = element_bool(block["input"]["run_in_background"], false);
    // The pending entry keeps the call's index rather than a pointer, because later push_back
    // calls may move the vector. A call with an empty id never gets a result, and a repeated id
    // sends the next result to the latest call.
    if (!id.empty()) pending_[std::string(id)] = Pending{calls_.size() - 1, background};
  }

  // A command sent to the background is answered at once with its id: how it ends is not in
  // that answer. An error answer (a refusal, a command that could not start) is its own.
  static bool answered_running(bool background, bool is_error, std::string_view text) {
    if (is_error) return false;
    // Example: a foreground call answered "Command running in background with ID: 7", without
    // is_error, counts as running; the same text with is_error set counts as a finished call.
    return background || text.starts_with("Command running in background with ID:");
  }

  void add_result(const simdjson::dom::object& block) {
    auto found = pending_.find(std::string(object_string(block, "tool_use_id")));
    if (found == pending_.end()) return;
    bool is_error = element_bool(block.at_key("is_error"), false);
    std::string text = result_text_of(block.at_key("content"));
    bool running = answered_running(found->second.background, is_error, text);
    // A running call records no final status, so status_recorded is the opposite of running.
    calls_[found->second.index].result = ToolResult{
        .content = std::move(text), .is_error = is_error, .status_recorded = !running, .running = running};
    pending_.erase(found);
  }

  const std::string& session_id_;
  std::string line_session_;
  std::string line_cwd_;
  JsonLineParser parser_;
  std::vector<SessionToolCall> calls_;
  struct Pending {
    std::size_t index;
    bool background;
  };
  std::unordered_map<std::string, Pending> pending_;
};

class ClaudeProvider final : public SessionProvider {
 public:
  explicit ClaudeProvider(fs::path projects_dir) : projects_dir_(std::move(projects_dir)) {}

  AgentKind agent_kind() const override { return AgentKind::ClaudeCode; }

  // Each project folder holds its conversations and their subagent transcripts. An error opening
  // the projects folder fails the call; a later iteration error only stops the walk and keeps what
  // was found.
  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    fs::path root = containment_root(projects_dir_);
    std::error_code ec;
    fs::directory_iterator projects(projects_dir_, ec);
    if (ec) return std::unexpected(Error::from_error_code(ec));
    std::vector<SessionFile> sessions;
    for (fs::directory_iterator end; projects != end; projects.increment(ec)) {
      if (ec) break;
      std::error_code dir_ec;
      // The error code is ignored, so an entry whose type cannot be read is treated as a
      // non-directory and skipped.
      if (!fs::is_directory(projects->path(), dir_ec)) continue;
      auto project = list_jsonl_sessions(projects->path(), root, OUTSIDE, filter, AgentKind::ClaudeCode);
      // A project whose listing fails is skipped, and the other projects are still read.
      if (!project) continue;
      std::move(project->begin(), project->end(), std::back_inserter(sessions));
      // <session>/subagents/agent-<id>.jsonl, counted as part of <session>.
      auto subagents = list_nested_jsonl_sessions(projects->path(), "subagents", root, OUTSIDE, filter,
                                                  AgentKind::ClaudeCode, true);
      std::move(subagents.begin(), subagents.end(), std::back_inserter(sessions));
    }
    // Ordering runs once, after every project's files are gathered, so it spans all projects.
    order_sessions(sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    ClaudeTranscript transcript(session.session_id);
    auto read = for_each_session_line(session.path,
                                      [&](std::string_view line) { transcript.read_line(line); });
    if (!read) return std::unexpected(std::move(read.error()));
    // The parser's failure count replaces the reader's not_json before warn_damaged_lines reports
    // the damaged lines.
    read->not_json = transcript.unparsed_lines();
    warn_damaged_lines(session.path, *read, warnings);
    return transcript.take_calls();
  }

 private:
  static constexpr std::string_view OUTSIDE = "warning: skipping file outside projects dir: ";

  fs::path projects_dir_;
};

}  // namespace

std::optional<fs::path> claude_projects_dir() {
  // The candidates are the VESK_PROJECTS_DIR variable, the projects folder under
  // CLAUDE_CONFIG_DIR, and .claude/projects, and the entry found must be a directory.
  return locate_store("VESK_PROJECTS_DIR", {"CLAUDE_CONFIG_DIR", {"projects"}}, {".claude", "projects"},
                      StoreEntry::Directory);
}

std::unique_ptr<SessionProvider> make_claude_provider(fs::path projects_dir) {
  return std::make_unique<ClaudeProvider>(std::move(projects_dir));
}

}  // namespace vesk
