#pragma once

// Helpers of the session reader tests: stores laid out in temporary folders, and calls
// written as one line each so a whole session compares as a list.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/sessions/session_model.hpp"

namespace vesk::testing {

inline std::string input_kind_name(ToolInputKind kind) {
  switch (kind) {
    case ToolInputKind::Read: return "Read";
    case ToolInputKind::Bash: return "Bash";
    case ToolInputKind::Write: return "Write";
    case ToolInputKind::Glob: return "Glob";
    case ToolInputKind::Grep: return "Grep";
    case ToolInputKind::Edit: return "Edit";
    case ToolInputKind::Other: return "Other";
  }
  return "?";
}

// "Bash:ls", "Other:TodoWrite:{...}", then " -> text" (" -> !text" for an error) or nothing.
inline std::string describe(const SessionToolCall& call) {
  std::string text = input_kind_name(call.input.kind) + ":" + call.input.text;
  if (call.input.kind == ToolInputKind::Other) text += ":" + call.input.other_input.dump();
  if (call.result) text += fmt::format(" -> {}{}", call.result->is_error ? "!" : "", call.result->content);
  return text;
}

inline std::vector<std::string> describe_all(const std::vector<SessionToolCall>& calls) {
  std::vector<std::string> lines;
  for (const SessionToolCall& call : calls) lines.push_back(describe(call));
  return lines;
}

inline std::string fixture_text(const std::string& relative) {
  std::ifstream in(std::string(VESK_FIXTURES_DIR) + "/sessions/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes `text` at `relative` under `root`, making the folders on the way.
inline std::filesystem::path put_file(const std::filesystem::path& root, const std::string& relative,
                                      const std::string& text) {
  std::filesystem::path path = root / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// Sets the file's modification time to `seconds` after the epoch.
inline void set_mtime(const std::filesystem::path& path, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A sparse file of exactly `size` bytes.
inline void make_sparse(const std::filesystem::path& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    (void)::ftruncate(fd, size);
    ::close(fd);
  }
}

// What this process's stat() adds to a file's stamp: nothing, except under a preload that
// fakes the clock and shifts file times with it (faketime), where cut-offs must shift alike.
inline std::chrono::seconds stat_time_shift() {
  static const std::chrono::seconds shift = [] {
    constexpr long PROBE_STAMP = 1000000000;
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-stamp-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::chrono::seconds(0);
    ::close(fd);
    set_mtime(pattern, PROBE_STAMP);
    struct stat info {};
    long read_back = ::stat(pattern.c_str(), &info) == 0 ? info.st_mtim.tv_sec : PROBE_STAMP;
    ::unlink(pattern.c_str());
    return std::chrono::seconds(read_back - PROBE_STAMP);
  }();
  return shift;
}

inline SessionTime at_seconds(long seconds) { return SessionTime(std::chrono::seconds(seconds)); }

// The instant a file stamped `seconds` after the epoch (set_mtime) reads as.
inline SessionTime file_stamp_at(long seconds) {
  return SessionTime(std::chrono::seconds(seconds) + stat_time_shift());
}

inline std::vector<std::string> session_ids(const std::vector<SessionFile>& sessions) {
  std::vector<std::string> ids;
  for (const SessionFile& session : sessions) ids.push_back(session.session_id);
  return ids;
}

// A JSON text nested `depth` arrays deep.
inline std::string deep_array(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace vesk::testing
