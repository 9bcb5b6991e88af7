#include "runner/pipe_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "runner/run_command.hpp"
#include "util/large_buffer.hpp"
#include "util/newlines.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t kReadChunk = std::size_t{64} << 10;  // a whole pipe buffer a read

// Past a megabyte of output, a read that found the pipe less than half full is followed by a
// short wait. A tool that writes a few kilobytes at a time would otherwise wake this reader
// for each write, and on a virtual machine those wake-ups cost the tool and the reader more
// CPU than the output itself: 300 MB of 8 KiB writes took 25 s of CPU, with the wait 8 s. A
// short output is read as soon as it comes.
constexpr std::size_t kGatherReadsFrom = std::size_t{1} << 20;
constexpr std::chrono::microseconds kGatherWait{200};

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

// Where a line that runs across the gap is cut, rather than at its end: a line longer than
// this (a minified body, one huge JSON document) is kept in part, never dropped whole.
constexpr std::size_t kLineCutReach = std::size_t{1} << 20;

// The first half of the limit and, once more arrives, a ring over the last half, both in one
// buffer of the limit's size: memory stays bounded however long the writer writes, each byte
// is copied once, and the end of the output (where a tool's totals and verdict stand) is
// always kept.
class BoundedCapture {
 public:
  void append(const char* data, std::size_t size) {
    count_piece(data, size);
    if (!wrapped_) {
      // Room for the whole limit at once past the first MiB: growing by doubling would copy
      // and briefly hold the text twice.
      if (kept_.size() + size > kReserveFrom && kept_.capacity() < PIPE_OUTPUT_LIMIT) {
        reserve_large(kept_, PIPE_OUTPUT_LIMIT);
      }
      std::size_t taken = std::min(size, PIPE_OUTPUT_LIMIT - kept_.size());
      kept_.append(data, taken);
      data += taken;
      size -= taken;
      if (size == 0) return;
      wrapped_ = true;  // the bytes from HEAD_KEEP on are now the ring of the latest ones
    }
    while (size > 0) {
      std::size_t piece = std::min(size, TAIL_KEEP - ring_at_);
      std::memcpy(kept_.data() + HEAD_KEEP + ring_at_, data, piece);
      ring_at_ = (ring_at_ + piece) % TAIL_KEEP;
      data += piece;
      size -= piece;
    }
  }

  // Once past the limit, the room up to the ring's end, to read into directly (each byte then
  // goes from the pipe to its place at once); none before.
  std::span<char> ring_room() {
    if (!wrapped_) return {};
    return {kept_.data() + HEAD_KEEP + ring_at_, TAIL_KEEP - ring_at_};
  }

  // Bytes read so far, kept or not.
  std::size_t total() const { return total_; }

  // Counts `size` bytes read into ring_room().
  void ring_filled(std::size_t size) {
    count_piece(kept_.data() + HEAD_KEEP + ring_at_, size);
    ring_at_ = (ring_at_ + size) % TAIL_KEEP;
  }

  PipeText finish() && {
    if (!wrapped_) return PipeText{std::move(kept_), 0, 0, total_, newlines_, std::nullopt};
    put_ring_in_order();
    std::string_view text(kept_);
    HeadCut head = head_cut(text.substr(0, HEAD_KEEP));
    std::size_t tail_start = HEAD_KEEP + tail_cut(text.substr(HEAD_KEEP));
    std::size_t head_lines = count_newlines(text.substr(0, head.end));
    std::size_t kept_lines = head_lines + count_newlines(text.substr(tail_start));
    std::optional<CutLine> cut_line;
    if (head.line_start) {
      cut_line = CutLine{head_lines, first_line_end_past_head_.value_or(total_) - *head.line_start};
    }
    kept_.erase(head.end, tail_start - head.end);
    std::size_t dropped = total_ - kept_.size();
    return PipeText{std::move(kept_), dropped, newlines_ - kept_lines, total_, newlines_, cut_line};
  }

 private:
  static constexpr std::size_t HEAD_KEEP = PIPE_OUTPUT_LIMIT / 2;
  static constexpr std::size_t TAIL_KEEP = PIPE_OUTPUT_LIMIT - HEAD_KEEP;
  static constexpr std::size_t kReserveFrom = std::size_t{1} << 20;

  // Where the kept head ends and, when that is inside a line, where that line began.
  struct HeadCut {
    std::size_t end = 0;
    std::optional<std::size_t> line_start;
  };

  // After the head's last line end, when it is near; else inside the line, between characters.
  static HeadCut head_cut(std::string_view head) {
    std::size_t newline = head.rfind('\n');
    std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    if (newline != std::string_view::npos && head.size() - line_start <= kLineCutReach) return {line_start, {}};
    return {whole_characters(head), line_start};
  }

  // Counts a piece read: its bytes and line ends, the first line end past the head looked for
  // only in a piece that has one (a one-line body is then read once, by the count).
  void count_piece(const char* data, std::size_t size) {
    std::size_t newlines = count_newlines(std::string_view(data, size));
    if (newlines != 0) note_line_end_past_head(data, size);
    total_ += size;
    newlines_ += newlines;
  }

  // The first line end at or past HEAD_KEEP, looked for in each piece until found: it ends the
  // line a head cut inside a line falls in (whose last bytes before HEAD_KEEP are no line end).
  void note_line_end_past_head(const char* data, std::size_t size) {
    if (first_line_end_past_head_ || total_ + size <= HEAD_KEEP) return;
    std::size_t skip = total_ < HEAD_KEEP ? HEAD_KEEP - total_ : 0;
    const void* found = std::memchr(data + skip, '\n', size - skip);
    if (found) first_line_end_past_head_ = total_ + static_cast<std::size_t>(static_cast<const char*>(found) - data);
  }

  // After the tail's first line end, when it is near and not its last byte; else inside the
  // line, at a character's start.
  static std::size_t tail_cut(std::string_view tail) {
    std::size_t newline = tail.find('\n');
    if (newline != std::string_view::npos && newline < kLineCutReach && newline + 1 < tail.size()) {
      return newline + 1;
    }
    std::size_t at = 0;
    while (at < tail.size() && at < 4 && (static_cast<unsigned char>(tail[at]) & 0xC0) == 0x80) ++at;
    return at;
  }

  // The ring's oldest byte first: the smaller of its two parts set aside, the larger moved
  // into place, the smaller put after or before it (each byte moved once, at most a quarter
  // of the limit held twice; std::rotate's cycles stride over the whole ring).
  void put_ring_in_order() {
    char* ring = kept_.data() + HEAD_KEEP;
    const std::size_t newer = ring_at_;             // [0, ring_at_): the latest bytes
    const std::size_t older = TAIL_KEEP - ring_at_;  // [ring_at_, end): the earliest kept
    std::string aside;
    reserve_large(aside, std::min(newer, older));
    if (newer <= older) {
      aside.append(ring, newer);
      std::memmove(ring, ring + newer, older);
      std::memcpy(ring + older, aside.data(), newer);
    } else {
      aside.append(ring + newer, older);
      std::memmove(ring + older, ring, newer);
      std::memcpy(ring, aside.data(), older);
    }
    ring_at_ = 0;
  }

  std::string kept_;
  std::size_t total_ = 0;
  std::size_t newlines_ = 0;
  std::size_t ring_at_ = 0;  // where the next byte goes in the ring, over its oldest one
  std::optional<std::size_t> first_line_end_past_head_;  // its offset in the whole output
  bool wrapped_ = false;
};

// What one read of a pipe came to: more to read, the end of the stream, or a failure; and
// whether the next read should wait for more to gather.
struct ReadStep {
  bool ended = false;
  std::optional<Error> error;
  bool gather = false;
};

// Reads what the pipe holds now (a whole pipe buffer at most) into the capture.
ReadStep read_once(int fd, BoundedCapture& capture, char* chunk) {
  std::span<char> room = capture.ring_room();
  char* into = room.empty() ? chunk : room.data();
  std::size_t want = room.empty() ? kReadChunk : std::min(room.size(), kReadChunk);
  ssize_t got = ::read(fd, into, want);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return {};
    return {false, Error::from_errno(errno)};
  }
  if (got == 0) return {true, std::nullopt};
  if (room.empty()) {
    capture.append(chunk, static_cast<std::size_t>(got));
  } else {
    capture.ring_filled(static_cast<std::size_t>(got));
  }
  return {false, std::nullopt, capture.total() >= kGatherReadsFrom && static_cast<std::size_t>(got) < want / 2};
}

PipeReadOutcome finished_text(BoundedCapture&& capture, OutputDecoding decoding) {
  PipeText kept = std::move(capture).finish();
  if (decoding == OutputDecoding::LossyUtf8) kept.text = to_lossy_utf8(std::move(kept.text));
  return kept;
}

// Not zeroed: a short output then touches only the pages it fills, and each page first
// touched is a fault.
std::unique_ptr<char[]> read_chunk() { return std::unique_ptr<char[]>(new char[kReadChunk]); }

PipeReadOutcome read_all(int fd, std::optional<std::chrono::steady_clock::time_point> deadline,
                         OutputDecoding decoding) {
  BoundedCapture capture;
  std::unique_ptr<char[]> chunk = read_chunk();
  while (true) {
    auto readable = wait_readable(fd, deadline);
    if (!readable) return PipeFailed{std::move(readable.error())};
    if (!*readable) return PipeDeadlinePassed{};
    ReadStep step = read_once(fd, capture, chunk.get());
    if (step.error) return PipeFailed{std::move(*step.error)};
    if (step.ended) break;
    if (step.gather) std::this_thread::sleep_for(kGatherWait);
  }
  return finished_text(std::move(capture), decoding);
}

// One of the pipes read together: its capture until its end, then its outcome.
struct PipeInProgress {
  int fd = -1;
  BoundedCapture capture;
  std::optional<PipeReadOutcome> outcome;
};

// The earlier of two deadlines, either of which may be none.
std::optional<std::chrono::steady_clock::time_point> earlier(
    std::optional<std::chrono::steady_clock::time_point> a,
    std::optional<std::chrono::steady_clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

std::pair<PipeReadOutcome, PipeReadOutcome> read_both(
    int first, int second, std::optional<std::chrono::steady_clock::time_point> deadline,
    OutputDecoding decoding, ProgramEnd program_end) {
  std::array<PipeInProgress, 2> pipes;
  pipes[0].fd = first;
  pipes[1].fd = second;
  std::unique_ptr<char[]> chunk = read_chunk();
  auto open = [&pipes] { return !pipes[0].outcome || !pipes[1].outcome; };
  // Set once the program has ended: its pipes are read on until then, no longer.
  std::optional<std::chrono::steady_clock::time_point> grace_end;
  while (open()) {
    std::array<pollfd, 3> entries{};
    std::array<PipeInProgress*, 2> polled{};
    nfds_t count = 0;
    for (PipeInProgress& pipe : pipes) {
      if (pipe.outcome) continue;
      entries[count] = pollfd{pipe.fd, POLLIN, 0};
      polled[count++] = &pipe;
    }
    const nfds_t pipe_count = count;
    if (program_end.fd >= 0 && !grace_end) entries[count++] = pollfd{program_end.fd, POLLIN, 0};
    int timeout = poll_timeout_ms(earlier(deadline, grace_end));
    int ready = ::poll(entries.data(), count, timeout);
    if (ready < 0 && errno != EINTR) {
      Error error = Error::from_errno(errno);
      for (nfds_t i = 0; i < pipe_count; ++i) polled[i]->outcome = PipeFailed{error};
      break;
    }
    if (ready == 0 && timeout == 0) {
      const bool graced = grace_end && (!deadline || *grace_end <= *deadline);
      for (nfds_t i = 0; i < pipe_count; ++i) {
        if (!graced) {
          polled[i]->outcome = PipeDeadlinePassed{};
          continue;
        }
        PipeReadOutcome text = finished_text(std::move(polled[i]->capture), decoding);
        std::get<PipeText>(text).held_open_after_exit = true;
        polled[i]->outcome = std::move(text);
      }
      break;
    }
    if (count > pipe_count && entries[pipe_count].revents != 0) {
      grace_end = std::chrono::steady_clock::now() + program_end.grace;
    }
    bool gather = false;
    for (nfds_t i = 0; ready > 0 && i < pipe_count; ++i) {
      if (entries[i].revents == 0) continue;
      PipeInProgress& pipe = *polled[i];
      ReadStep step = read_once(pipe.fd, pipe.capture, chunk.get());
      if (step.error) {
        pipe.outcome = PipeFailed{std::move(*step.error)};
      } else if (step.ended) {
        pipe.outcome = finished_text(std::move(pipe.capture), decoding);
      }
      gather = gather || step.gather;
    }
    if (gather && open()) std::this_thread::sleep_for(kGatherWait);
  }
  return {std::move(*pipes[0].outcome), std::move(*pipes[1].outcome)};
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

std::pair<PipeReadOutcome, PipeReadOutcome> read_pipes_to_end(
    UniqueFd first, UniqueFd second, std::optional<std::chrono::steady_clock::time_point> deadline,
    OutputDecoding decoding, ProgramEnd program_end) noexcept {
  try {
    return read_both(first.get(), second.get(), deadline, decoding, program_end);
  } catch (...) {
    return {PipeReaderPanicked{}, PipeReaderPanicked{}};
  }
}

}  // namespace vesk
