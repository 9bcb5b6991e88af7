#include "runner/pipe_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "runner/run_command.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t kReadChunk = std::size_t{64} << 10;  // a whole pipe buffer a read

// Milliseconds poll may wait: -1 without a deadline, rounded up so the deadline is reached.
int poll_timeout_ms(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

// Waits until the pipe can be read. False when the deadline passed first.
Result<bool> wait_readable(int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    int timeout = poll_timeout_ms(deadline);
    int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return std::unexpected(Error::from_errno(errno));
    if (ready == 0 && timeout == 0) return false;
  }
}

PipeReadOutcome read_all(int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::string buffer;
  char chunk[kReadChunk];
  while (true) {
    auto readable = wait_readable(fd, deadline);
    if (!readable) return PipeFailed{std::move(readable.error())};
    if (!*readable) return PipeDeadlinePassed{};
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return PipeFailed{Error::from_errno(errno)};
    }
    if (got == 0) break;
    if (buffer.size() + static_cast<std::size_t>(got) > PIPE_OUTPUT_LIMIT) {
      return PipeFailed{Error(fmt::format("output exceeded {} byte limit", PIPE_OUTPUT_LIMIT))};
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  return PipeText{to_lossy_utf8(std::move(buffer))};
}

}  // namespace

PipeReadOutcome read_pipe_to_end(UniqueFd pipe,
                                 std::optional<std::chrono::steady_clock::time_point> deadline) noexcept {
  // Nothing may escape a reader thread: an escaping exception would end the process.
  try {
    return read_all(pipe.get(), deadline);
  } catch (...) {
    return PipeReaderPanicked{};
  }
}

}  // namespace vesk
