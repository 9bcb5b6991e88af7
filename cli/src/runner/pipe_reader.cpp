#include "runner/pipe_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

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

// The first half of the limit and, once more arrives, a window over the last half: memory
// stays bounded however long the writer writes, and the end of the output (where a tool's
// totals and verdict stand) is always kept.
class BoundedCapture {
 public:
  void append(const char* data, std::size_t size) {
    total_ += size;
    std::size_t to_head = std::min(size, HEAD_KEEP - std::min(head_.size(), HEAD_KEEP));
    head_.append(data, to_head);
    tail_.append(data + to_head, size - to_head);
    // Trimmed only when twice the window, so each byte is moved at most once more.
    if (tail_.size() > 2 * TAIL_KEEP) tail_.erase(0, tail_.size() - TAIL_KEEP);
  }

  PipeText finish() && {
    if (total_ <= PIPE_OUTPUT_LIMIT) return PipeText{std::move(head_) + tail_, 0};
    if (tail_.size() > TAIL_KEEP) tail_.erase(0, tail_.size() - TAIL_KEEP);
    // Whole lines on both sides of the gap: no line is made of two.
    std::size_t head_end = head_.rfind('\n');
    head_.resize(head_end == std::string::npos ? 0 : head_end + 1);
    std::size_t tail_start = tail_.find('\n');
    tail_.erase(0, tail_start == std::string::npos ? tail_.size() : tail_start + 1);
    std::size_t kept = head_.size() + tail_.size();
    head_ += tail_;
    return PipeText{std::move(head_), total_ - kept};
  }

 private:
  static constexpr std::size_t HEAD_KEEP = PIPE_OUTPUT_LIMIT / 2;
  static constexpr std::size_t TAIL_KEEP = PIPE_OUTPUT_LIMIT - HEAD_KEEP;
  std::string head_;
  std::string tail_;
  std::size_t total_ = 0;
};

PipeReadOutcome read_all(int fd, std::optional<std::chrono::steady_clock::time_point> deadline,
                         OutputDecoding decoding) {
  BoundedCapture capture;
  // Not zeroed: a short output then touches only the pages it fills, and each page first
  // touched is a fault.
  std::unique_ptr<char[]> chunk(new char[kReadChunk]);
  while (true) {
    auto readable = wait_readable(fd, deadline);
    if (!readable) return PipeFailed{std::move(readable.error())};
    if (!*readable) return PipeDeadlinePassed{};
    ssize_t got = ::read(fd, chunk.get(), kReadChunk);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return PipeFailed{Error::from_errno(errno)};
    }
    if (got == 0) break;
    capture.append(chunk.get(), static_cast<std::size_t>(got));
  }
  PipeText kept = std::move(capture).finish();
  if (decoding == OutputDecoding::LossyUtf8) kept.text = to_lossy_utf8(std::move(kept.text));
  return kept;
}

}  // namespace

PipeReadOutcome read_pipe_to_end(UniqueFd pipe,
                                 std::optional<std::chrono::steady_clock::time_point> deadline,
                                 OutputDecoding decoding) noexcept {
  // Nothing may escape a reader thread: an escaping exception would end the process.
  try {
    return read_all(pipe.get(), deadline, decoding);
  } catch (...) {
    return PipeReaderPanicked{};
  }
}

}  // namespace vesk
