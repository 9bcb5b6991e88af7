/*
 * Decides whether a tool command takes a report from standard input instead of running its tool.
 * Both readers answer none when a run was requested or stdin is neither a pipe nor a regular file;
 * otherwise they read up to the limit, and on empty or blank input record whether stdin was a pipe
 * for stdin_was_empty_pipe. The two atomic flags carry that state between calls.
 */
#include "runner/piped_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

std::atomic<bool> run_requested{false};
std::atomic<bool> empty_pipe{false};

bool is_pipe(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool may_hold_tool_output(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode);
}

// Reads until the end of the stream or until `limit` bytes have arrived.
Result<std::string> read_up_to(int fd, std::size_t limit) {
  std::string text;
  char chunk[8192];
  while (text.size() < limit) {
    std::size_t want = std::min(sizeof chunk, limit - text.size());
    ssize_t got = ::read(fd, chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

void set_tool_run_requested(bool requested) { run_requested.store(requested); }

bool tool_run_requested() { return run_requested.load(); }

bool stdin_was_empty_pipe() { return empty_pipe.load(); }

Result<std::optional<std::string>> read_piped_tool_output() {
  // Cleared first, so the flag describes only the latest read.
  empty_pipe.store(false);
  if (tool_run_requested()) return std::optional<std::string>();
  if (!may_hold_tool_output(STDIN_FILENO)) return std::optional<std::string>();
  // A result that reaches the limit is refused below, so input of exactly STDIN_INPUT_LIMIT bytes
  // fails too.
  auto text = read_up_to(STDIN_FILENO, STDIN_INPUT_LIMIT);
  if (!text) return std::unexpected(std::move(text.error()));
  if (text->empty()) {
    empty_pipe.store(is_pipe(STDIN_FILENO));
    return std::optional<std::string>();
  }
  if (text->size() >= STDIN_INPUT_LIMIT) return fail("stdin input exceeded 64 MiB limit");
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::string>> read_piped_report_text() {
  empty_pipe.store(false);
  if (tool_run_requested()) return std::optional<std::string>();
  if (!may_hold_tool_output(STDIN_FILENO)) return std::optional<std::string>();
  // One byte past the limit is read so that exactly STDIN_INPUT_LIMIT bytes is accepted and only
  // longer input fails.
  auto text = read_up_to(STDIN_FILENO, STDIN_INPUT_LIMIT + 1);
  if (!text) return std::unexpected(std::move(text.error()));
  if (text->size() > STDIN_INPUT_LIMIT) {
    return fail(fmt::format("stdin exceeded {} byte limit", STDIN_INPUT_LIMIT));
  }
  std::string report = to_lossy_utf8(std::move(*text));
  // Blank input counts as none here, whereas the tool-output reader takes any byte as input.
  if (is_all_white_space(report)) {
    empty_pipe.store(is_pipe(STDIN_FILENO));
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(report));
}

}  // namespace vesk
