#include "cmd/hook/agent_process.hpp"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "util/small_file.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr int ANCESTOR_LEVELS = 3;
// Command lines beyond this are not read as flags: the rules could be past the cut.
constexpr std::size_t COMMAND_LINE_LIMIT = 262144;

fs::path proc_entry(int pid, std::string_view name) { return fs::path("/proc") / std::to_string(pid) / name; }

// The parent's id from /proc/PID/stat; its name field may hold blanks and parentheses, so the
// fields are counted from the last ")".
std::optional<int> parent_of(int pid) {
  std::optional<std::string> stat = whole_small_file(proc_entry(pid, "stat").string(), 4096);
  if (!stat) return std::nullopt;
  std::size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 4 >= stat->size()) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(close + 4);  // ") S " then the parent
  int parent = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') break;
    parent = parent * 10 + (c - '0');
    if (parent > 1 << 26) return std::nullopt;
  }
  return parent > 0 ? std::optional<int>(parent) : std::nullopt;
}

std::string base_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<std::vector<std::string>> command_line_words(std::string_view raw) {
  if (raw.empty() || raw.ends_with(std::string_view("\0\0", 2))) return std::nullopt;
  std::vector<std::string> words;
  while (!raw.empty()) {
    std::size_t end = raw.find('\0');
    words.emplace_back(raw.substr(0, end));
    if (end == std::string_view::npos) break;
    raw.remove_prefix(end + 1);
  }
  return words;
}

bool names_claude_code(std::string_view comm, std::span<const std::string> argv) {
  // The native binary is named as it was started: "claude" through the npm package's link or
  // the native installer (and as the child of the package's node wrapper), "claude.exe" when
  // started by the package's file name.
  auto native_name = [](std::string_view name) { return name == "claude" || name == "claude.exe"; };
  if (native_name(comm)) return true;
  if (!argv.empty() && native_name(base_name(argv.front()))) return true;
  // Before it names itself, the package's script under node.
  return argv.size() > 1 && argv[1].find("@anthropic-ai/claude-code/") != std::string::npos;
}

AgentProcessSight find_claude_process() {
  int pid = static_cast<int>(::getppid());
  for (int level = 0; level < ANCESTOR_LEVELS && pid > 1; ++level) {
    std::optional<std::string> comm = first_line_of_file(proc_entry(pid, "comm").string(), 64);
    bool missing = false;
    std::optional<std::string> raw = whole_small_file(proc_entry(pid, "cmdline").string(), COMMAND_LINE_LIMIT, &missing);
    if (!comm || !raw) {
      return {std::nullopt, fmt::format("the hook's parent process {} cannot be read", pid)};
    }
    std::optional<std::vector<std::string>> words = command_line_words(*raw);
    if (names_claude_code(*comm, words ? std::span<const std::string>(*words) : std::span<const std::string>())) {
      if (!words) {
        return {std::nullopt, fmt::format("Claude Code's command line (process {}) was overwritten by its process title", pid)};
      }
      std::error_code ec;
      fs::path cwd = fs::read_symlink(proc_entry(pid, "cwd"), ec);
      if (ec) return {std::nullopt, fmt::format("Claude Code's working folder (process {}) cannot be read", pid)};
      return {AgentProcess{.pid = pid, .argv = std::move(*words), .cwd = std::move(cwd)}, {}};
    }
    std::optional<int> parent = parent_of(pid);
    if (!parent) break;
    pid = *parent;
  }
  return {std::nullopt, "no Claude Code process is among the hook's parents, so its command line cannot be read"};
}

}  // namespace vesk
