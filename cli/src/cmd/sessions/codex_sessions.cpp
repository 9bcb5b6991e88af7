// Codex: one JSON-lines rollout per session, three folders (year/month/day) down, or in
// archived_sessions once archived; any rollout may be zstd-compressed. Two line
// shapes are read: the "codex.tool_decision" / "codex.tool_result" events, and today's
// "response_item" lines whose payload is a function call or its output.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "cmd/sessions/call_time.hpp"
#include "cmd/sessions/session_lines.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::array<ToolNameRule, 6> CODEX_EVENT_TOOLS = {{
    {"read", ToolInputKind::Read, "file_path"},
    {"write", ToolInputKind::Write, "file_path"},
    {"edit", ToolInputKind::Edit, "file_path"},
    {"bash", ToolInputKind::Bash, "command"},
    {"glob", ToolInputKind::Glob, "pattern"},
    {"grep", ToolInputKind::Grep, "pattern"},
}};

// Function names of today's rollouts whose command is one text; "shell", "container.exec"
// and local shell calls carry an argument vector instead (see `command_of_words`).
constexpr std::array<ToolNameRule, 4> CODEX_FUNCTION_TOOLS = {{
    {"shell_command", ToolInputKind::Bash, "command"},
    {"exec_command", ToolInputKind::Bash, "cmd"},
    {"read_file", ToolInputKind::Read, "file_path"},
    {"grep_files", ToolInputKind::Grep, "pattern"},
}};

bool takes_argv(std::string_view name) { return name == "shell" || name == "container.exec"; }

std::string shell_quoted(std::string_view word) {
  constexpr std::string_view PLAIN =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,+@%";
  if (!word.empty() && word.find_first_not_of(PLAIN) == std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command line of an argument vector: the script of "bash -lc SCRIPT" (and the other
// shells' "-c" forms) as written, anything else joined with shell quoting.
std::string command_of_words(const std::vector<std::string>& words) {
  if (words.size() == 3 && (words[1] == "-lc" || words[1] == "-c")) {
    std::string_view shell = words[0];
    if (auto slash = shell.rfind('/'); slash != std::string_view::npos) shell.remove_prefix(slash + 1);
    if (shell == "bash" || shell == "sh" || shell == "zsh") return words[2];
  }
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line.push_back(' ');
    line += shell_quoted(word);
  }
  return line;
}

ToolInput bash_input(std::string command) {
  return ToolInput{.kind = ToolInputKind::Bash, .text = std::move(command), .other_input = {}};
}

ToolInput bash_from_argv(JsonMember argv) {
  simdjson::dom::array array;
  std::vector<std::string> words;
  if (!argv.get_array().get(array)) {
    for (simdjson::dom::element word : array) words.emplace_back(element_string(word));
  }
  return bash_input(words.empty() ? std::string() : command_of_words(words));
}

// A function call's "arguments" hold JSON text.
ToolInput function_call_input(std::string_view name, std::string_view arguments_text) {
  std::optional<nlohmann::json> arguments = parse_bounded_json(arguments_text);
  nlohmann::json args = arguments ? std::move(*arguments) : nlohmann::json(nullptr);
  if (!takes_argv(name)) return tool_input_from_json(CODEX_FUNCTION_TOOLS, name, args);
  std::vector<std::string> words;
  if (args.is_object() && args.contains("command") && args["command"].is_array()) {
    for (const nlohmann::json& word : args["command"]) {
      words.push_back(word.is_string() ? word.get<std::string>() : std::string());
    }
  }
  return bash_input(words.empty() ? std::string() : command_of_words(words));
}

// The status a shell tool's output reports in its header: "Process exited with code N"
// (exec_command, on a line of its own before "Output:") or "Exit code: N" (shell_command,
// first line). None while the process still runs or for other tools.
std::optional<int> reported_exit_code(std::string_view text) {
  constexpr std::string_view MARKS[] = {"Process exited with code ", "Exit code: "};
  std::size_t header_end = text.find("\nOutput:");
  std::string_view header = text.substr(0, header_end == std::string_view::npos ? 0 : header_end);
  if (header.empty() && text.starts_with("Exit code: ")) header = text.substr(0, text.find('\n'));
  for (std::string_view mark : MARKS) {
    std::size_t at = header.find(mark);
    if (at == std::string_view::npos || (at != 0 && header[at - 1] != '\n')) continue;
    if (std::optional<int> code = leading_exit_status(header.substr(at + mark.size()))) return code;
  }
  return std::nullopt;
}

// exec_command's header while the process runs on: "Process running with session ID N" in
// place of "Process exited with code N"; a later call on that session tells how it ended.
bool still_running(std::string_view text) {
  constexpr std::string_view MARK = "Process running with session ID ";
  std::size_t header_end = text.find("\nOutput:");
  std::string_view header = text.substr(0, header_end == std::string_view::npos ? text.size() : header_end);
  std::size_t at = header.find(MARK);
  return at != std::string_view::npos && (at == 0 || header[at - 1] == '\n');
}

// An output is plain text, or (older rollouts) JSON text {"output", "metadata": {"exit_code"}},
// or an object {"content", "success"}; plain text may begin "Exit code: N".
ToolResult function_output_result(JsonMember output) {
  simdjson::dom::object object;
  if (!output.get_object().get(object)) {
    std::string content(object_string(object, "content"));
    if (content.empty()) content = object_string(object, "output");
    bool success = element_bool(object.at_key("success"), true);
    return ToolResult{.content = std::move(content), .is_error = !success, .status_recorded = true};
  }
  // An output may also be a list of content items, whose texts hold the header.
  std::string items_text = result_text_of(output);
  std::string_view text = items_text;
  if (!text.empty() && text.front() == '{') {
    if (auto parsed = parse_bounded_json(text); parsed && parsed->is_object()) {
      std::string content = json_string_member(*parsed, "output");
      bool failed = false;
      bool recorded = false;
      if (auto meta = parsed->find("metadata"); meta != parsed->end() && meta->is_object()) {
        auto code = meta->find("exit_code");
        recorded = code != meta->end() && code->is_number();
        failed = recorded && *code != 0;
      }
      return ToolResult{.content = std::move(content), .is_error = failed, .status_recorded = recorded};
    }
  }
  // A turn the user stopped answers each call still running with "aborted".
  if (text == "aborted" || text.starts_with("aborted by user")) {
    return ToolResult{.content = std::string(text), .is_error = false, .refused = true};
  }
  std::optional<int> code = reported_exit_code(text);
  if (!code && still_running(text)) return ToolResult{.content = std::string(text), .running = true};
  return ToolResult{.content = std::string(text), .is_error = code && *code != 0, .status_recorded = code.has_value()};
}

class CodexRollout {
 public:
  explicit CodexRollout(const std::string& session_id) : session_id_(session_id) {}

  std::size_t unparsed_lines() const { return parser_.failures(); }

  void read_line(std::string_view raw_line) {
    std::string_view line = trim_ascii_space(raw_line);
    if (line.empty() ||
        !line_may_mention(line, {"codex.tool_", "function_call", "custom_tool_call", "local_shell_call",
                                 "session_meta", "turn_context"})) {
      return;
    }
    auto object = parser_.parse_object(line);
    if (!object) return;
    std::string_view type = object_string(*object, "type");
    std::string_view timestamp = object_string(*object, "timestamp");
    if (type == "session_meta") note_fork(*object, timestamp);
    if (type != "session_meta" && type != "turn_context" && copied_from_parent(timestamp)) return;
    if (type == "codex.tool_decision") {
      std::string_view tool = object_string(*object, "tool");
      add_call(tool, timestamp, object_string(*object, "tool_decision_id"),
               tool_input_from_element(CODEX_EVENT_TOOLS, tool, object->at_key("args")));
    } else if (type == "codex.tool_result") {
      JsonMember result = object->at_key("result");
      bool is_error = element_bool(result["is_error"], false);
      bool flagged = element_is_bool(result["is_error"]);
      answer(object_string(*object, "tool_decision_id"),
             ToolResult{.content = std::string(element_string(result["content"])), .is_error = is_error,
                        .status_recorded = flagged});
    } else if (type == "session_meta" || type == "turn_context") {
      // Where the thread works; a later turn may move it.
      std::string_view cwd = element_string((*object)["payload"]["cwd"]);
      if (!cwd.empty()) cwd_.assign(cwd);
    } else if (type == "response_item") {
      simdjson::dom::object payload;
      if (!object->at_key("payload").get_object().get(payload)) read_item(payload, timestamp);
    }
  }

  std::vector<SessionToolCall> take_calls() { return std::move(calls_); }

 private:
  // A forked or spawned thread's rollout opens with its own meta naming the parent thread, then
  // repeats the parent's history, every line stamped when the fork was made: those calls are
  // the parent's, counted from its own rollout at their own times. The repeat is written in
  // one go; the thread's own calls come after a model's answer, well past this margin.
  static constexpr std::chrono::seconds FORK_COPY_MARGIN{1};

  void note_fork(const simdjson::dom::object& line, std::string_view timestamp) {
    if (std::exchange(meta_seen_, true)) return;
    if (element_string(line["payload"]["forked_from_id"]).empty()) return;
    std::optional<SessionTime> forked_at = call_time(timestamp);
    if (!forked_at) forked_at = call_time(element_string(line["payload"]["timestamp"]));
    if (forked_at) copy_until_ = *forked_at + FORK_COPY_MARGIN;
  }

  // Whether a line belongs to the parent's history repeated at the fork; the first line
  // stamped later ends the repeat.
  bool copied_from_parent(std::string_view timestamp) {
    if (!copy_until_) return false;
    std::optional<SessionTime> at = call_time(timestamp);
    if (at && *at <= *copy_until_) return true;
    copy_until_.reset();
    return false;
  }

  void read_item(const simdjson::dom::object& item, std::string_view timestamp) {
    std::string_view type = object_string(item, "type");
    std::string_view call_id = object_string(item, "call_id");
    if (type == "function_call") {
      std::string_view name = object_string(item, "name");
      add_call(name, timestamp, call_id, function_call_input(name, object_string(item, "arguments")));
    } else if (type == "custom_tool_call") {
      std::string_view name = object_string(item, "name");
      add_call(name, timestamp, call_id,
               ToolInput{.kind = ToolInputKind::Other,
                         .text = std::string(name),
                         .other_input = element_to_json(item.at_key("input"))});
    } else if (type == "local_shell_call") {
      add_call("local_shell", timestamp, call_id, bash_from_argv(item["action"]["command"]));
    } else if (type == "function_call_output" || type == "custom_tool_call_output") {
      answer(call_id, function_output_result(item.at_key("output")));
    }
  }

  void add_call(std::string_view name, std::string_view timestamp, std::string_view id, ToolInput input) {
    calls_.push_back(SessionToolCall{.tool_name = std::string(name),
                                     .timestamp = std::string(timestamp),
                                     .session_id = session_id_,
                                     .result = std::nullopt,
                                     .input = std::move(input),
                                     .agent = AgentKind::Codex,
                                     .project = cwd_,
                                     .call_id = std::string(id)});
    if (!id.empty()) pending_[std::string(id)] = calls_.size() - 1;
  }

  void answer(std::string_view id, ToolResult result) {
    auto found = pending_.find(std::string(id));
    if (found == pending_.end()) return;
    calls_[found->second].result = std::move(result);
    pending_.erase(found);
  }

  const std::string& session_id_;
  std::string cwd_;
  bool meta_seen_ = false;
  std::optional<SessionTime> copy_until_;
  JsonLineParser parser_;
  std::vector<SessionToolCall> calls_;
  std::unordered_map<std::string, std::size_t> pending_;
};

constexpr int SESSION_DEPTH = 4;  // the sessions folder is depth 1; files lie in depth 4

// "rollout-….jsonl", or its zstd-compressed copy "rollout-….jsonl.zst".
bool is_rollout_name(const fs::path& path) {
  std::string name = path.filename().string();
  return is_valid_utf8(name) && name.starts_with("rollout-") &&
         (name.ends_with(".jsonl") || name.ends_with(".jsonl.zst"));
}

bool is_compressed(const fs::path& path) { return path.extension() == ".zst"; }

// The thread id Codex resumes by: the uuid after the time in
// "rollout-YYYY-MM-DDThh-mm-ss-<uuid>[_<rollout>].jsonl[.zst]" (the file stem for other names).
std::string codex_session_id(const fs::path& path) {
  std::string stem = session_id_from_stem(is_compressed(path) ? path.stem() : path);
  constexpr std::size_t TIME_END = std::string_view("rollout-YYYY-MM-DDThh-mm-ss-").size();
  if (stem.size() <= TIME_END || stem[TIME_END - 1] != '-') return stem;
  std::string id = stem.substr(TIME_END);
  return id.substr(0, id.find('_'));
}

struct FoundRollout {
  fs::path path;
  SessionTime modified;
};

// Rollouts whose depth lies in [`first_depth`, SESSION_DEPTH]: live sessions sit in
// year/month/day folders, archived ones directly in their folder (or dated too).
struct RolloutWalk {
  fs::path root;
  int first_depth;
  std::vector<FoundRollout>& found;

  void walk(const fs::path& dir, int depth) {
    std::error_code ec;
    fs::directory_iterator entries(dir, ec);
    if (ec) return;
    for (fs::directory_iterator end; entries != end; entries.increment(ec)) {
      if (ec) return;
      const fs::path& path = entries->path();
      std::error_code type_ec;
      if (depth < SESSION_DEPTH && fs::is_directory(path, type_ec)) {
        walk(path, depth + 1);
        continue;
      }
      if (depth < first_depth || !is_rollout_name(path) || !inside_root_or_unknown(path, root)) continue;
      // The plain rollout is read when both forms are there.
      if (is_compressed(path) && fs::exists(path.parent_path() / path.stem(), type_ec)) continue;
      auto modified = modification_time(path);
      if (modified) found.push_back({path, *modified});
    }
  }
};

void find_rollouts(const fs::path& dir, int first_depth, std::vector<FoundRollout>& found) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  RolloutWalk{containment_root(dir), first_depth, found}.walk(dir, 1);
}

class CodexProvider final : public SessionProvider {
 public:
  explicit CodexProvider(fs::path sessions_dir) : sessions_dir_(std::move(sessions_dir)) {}

  AgentKind agent_kind() const override { return AgentKind::Codex; }

  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    std::vector<FoundRollout> found;
    find_rollouts(sessions_dir_, SESSION_DEPTH, found);
    // Codex moves an archived thread's rollout into archived_sessions beside sessions.
    fs::path live = sessions_dir_.has_filename() ? sessions_dir_ : sessions_dir_.parent_path();
    if (live.filename() == "sessions") find_rollouts(live.parent_path() / "archived_sessions", 1, found);
    std::vector<SessionFile> sessions;
    // A rollout both live and archived (in either form) is read once, from sessions.
    std::unordered_set<std::string> names;
    for (FoundRollout& rollout : found) {
      fs::path name = is_compressed(rollout.path) ? rollout.path.stem() : rollout.path.filename();
      if (!names.insert(name.string()).second) continue;
      if (filter.since && rollout.modified < *filter.since) continue;
      sessions.push_back(SessionFile{.path = rollout.path,
                                     .session_id = codex_session_id(rollout.path),
                                     .modified = rollout.modified,
                                     .agent = AgentKind::Codex});
    }
    order_sessions(sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    CodexRollout rollout(session.session_id);
    auto read = for_each_session_line(session.path,
                                      [&](std::string_view line) { rollout.read_line(line); });
    if (!read) return std::unexpected(std::move(read.error()));
    read->not_json = rollout.unparsed_lines();
    warn_damaged_lines(session.path, *read, warnings);
    return rollout.take_calls();
  }

 private:
  fs::path sessions_dir_;
};

}  // namespace

std::optional<fs::path> codex_sessions_dir() {
  return locate_store("VESK_CODEX_SESSIONS_DIR", {"CODEX_HOME", {"sessions"}}, {".codex", "sessions"},
                      StoreEntry::Directory);
}

std::unique_ptr<SessionProvider> make_codex_provider(fs::path sessions_dir) {
  return std::make_unique<CodexProvider>(std::move(sessions_dir));
}

}  // namespace vesk
