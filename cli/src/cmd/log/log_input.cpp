#include "cmd/log/log_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/log/log_parse.hpp"
#include "main/bounded_read.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

// Enough of a line to find its level.
constexpr std::size_t CLASSIFIED_PREFIX = 256;
// The error lines kept of the part not read: the first half of them and the last, each cut
// to a message's length. A middle of millions of errors costs no more than these.
constexpr std::size_t KEPT_ERROR_LINES = 20;
constexpr std::size_t KEPT_LINE_BYTES = 4096;
constexpr std::size_t READ_CHUNK = std::size_t{1} << 20;

// What came between the kept head and tail: its lines, bytes and error lines, fed in order,
// and a few of the error lines themselves.
class SkippedPart {
 public:
  void feed(std::string_view bytes) {
    bytes_ += bytes.size();
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, newline);
      // A whole line in the bytes is read where it stands, not copied.
      if (line_.empty() && newline != std::string_view::npos) {
        end_line(piece.substr(0, KEPT_LINE_BYTES));
        bytes.remove_prefix(newline + 1);
        continue;
      }
      if (line_.size() < KEPT_LINE_BYTES) line_.append(piece.substr(0, KEPT_LINE_BYTES - line_.size()));
      if (newline == std::string_view::npos) {
        open_line_ = true;
        return;
      }
      end_line(line_);
      line_.clear();
      bytes.remove_prefix(newline + 1);
    }
  }

  // A last line without its newline is a line too.
  void finish() {
    if (open_line_) end_line(line_);
    line_.clear();
  }

  bool at_line_start() const { return !open_line_; }
  std::uint64_t lines() const { return lines_; }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t error_lines() const { return error_lines_; }

  // The error lines kept, in the order they came, each ended by a newline.
  std::string kept_errors() const {
    std::string kept;
    for (const std::string& line : first_errors_) kept.append(line).push_back('\n');
    for (std::size_t i = 0; i < last_errors_.size(); ++i) {
      kept.append(last_errors_[(last_next_ + i) % last_errors_.size()]).push_back('\n');
    }
    return kept;
  }
  std::uint64_t kept_error_lines() const { return first_errors_.size() + last_errors_.size(); }

 private:
  void end_line(std::string_view line) {
    ++lines_;
    if (is_error_line(line.substr(0, CLASSIFIED_PREFIX))) {
      ++error_lines_;
      keep_error(line);
    }
    open_line_ = false;
  }

  void keep_error(std::string_view line) {
    if (first_errors_.size() < KEPT_ERROR_LINES / 2) {
      first_errors_.emplace_back(line);
    } else if (last_errors_.size() < KEPT_ERROR_LINES / 2) {
      last_errors_.emplace_back(line);
    } else {
      last_errors_[last_next_] = line;
      last_next_ = (last_next_ + 1) % last_errors_.size();
    }
  }

  std::string line_;  // the line so far, up to KEPT_LINE_BYTES
  std::vector<std::string> first_errors_;
  std::vector<std::string> last_errors_;  // a ring: the oldest at last_next_
  std::size_t last_next_ = 0;
  bool open_line_ = false;
  std::uint64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t error_lines_ = 0;
};

// Appends up to `most` bytes of `fd` to `window`; false at the end of input.
Result<bool> read_chunk(int fd, std::string& window, std::size_t most = READ_CHUNK) {
  const std::size_t old_size = window.size();
  window.resize(old_size + most);
  for (;;) {
    const ssize_t got = ::read(fd, window.data() + old_size, most);
    if (got < 0 && errno == EINTR) continue;
    window.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) return std::unexpected(Error::from_errno(errno));
    return got > 0;
  }
}

// Moves the front of `window` past `keep` bytes into the skipped part.
void skip_front(std::string& window, std::size_t keep, SkippedPart& skipped) {
  if (window.size() <= keep) return;
  const std::size_t drop = window.size() - keep;
  skipped.feed(std::string_view(window).substr(0, drop));
  window.erase(0, drop);
}

}  // namespace

Result<LogInput> read_log_input(int fd, std::size_t limit) {
  auto text = read_at_most(fd, limit);
  if (!text) return std::unexpected(std::move(text.error()));
  LogInput input;
  input.head_bytes = text->size();
  if (text->size() > limit) {
    const std::size_t half = limit / 2;
    // Whole lines only: the line the half falls in is counted with what is not kept.
    const std::size_t last_newline = text->rfind('\n', half - 1);
    const std::size_t head = last_newline == std::string::npos ? half : last_newline + 1;
    // The bytes read after the head, as the chunks they came in: a chunk no longer among the
    // last `half` bytes is read as part of the middle and let go, none moved to keep the rest.
    std::deque<std::string> chunks;
    chunks.push_back(text->substr(head));
    std::size_t held = chunks.back().size();
    text->resize(head);
    text->shrink_to_fit();
    input.head_bytes = head;
    SkippedPart skipped;
    for (bool more = true; more;) {
      // A pipe gives a few kilobytes a read: each chunk is filled to its size before it is kept.
      std::string chunk;
      chunk.reserve(READ_CHUNK);
      while (more && chunk.size() < READ_CHUNK) {
        auto read = read_chunk(fd, chunk, READ_CHUNK - chunk.size());
        if (!read) return std::unexpected(std::move(read.error()));
        more = *read;
      }
      if (chunk.empty()) break;
      held += chunk.size();
      chunks.push_back(std::move(chunk));
      while (chunks.size() > 1 && held - chunks.front().size() >= half) {
        skipped.feed(chunks.front());
        held -= chunks.front().size();
        chunks.pop_front();
      }
    }
    std::string window;
    window.reserve(held);
    for (const std::string& chunk : chunks) window += chunk;
    chunks.clear();
    skip_front(window, half, skipped);
    if (!skipped.at_line_start()) {
      const std::size_t newline = window.find('\n');
      const std::size_t cut = newline == std::string::npos ? window.size() : newline + 1;
      skipped.feed(std::string_view(window).substr(0, cut));
      window.erase(0, cut);
    }
    skipped.finish();
    input.tail_bytes = window.size();
    input.unread_lines = skipped.lines();
    input.unread_bytes = skipped.bytes();
    input.unread_error_lines = skipped.error_lines();
    input.kept_error_lines = skipped.kept_error_lines();
    // The error lines of the middle stand between the head and the tail, read as the log's own.
    if (skipped.kept_error_lines() != 0 && !text->empty() && text->back() != '\n') *text += '\n';
    *text += skipped.kept_errors();
    *text += window;
  }
  input.text = is_valid_utf8(*text) ? std::move(*text) : to_lossy_utf8(std::move(*text));
  return input;
}

std::string unread_notice(const LogInput& input) {
  if (input.unread_bytes == 0) return {};
  std::string kept;
  if (input.kept_error_lines != 0) {
    kept = input.kept_error_lines == input.unread_error_lines
               ? " (read below)"
               : fmt::format(" (the first {} and the last {} read below)", (input.kept_error_lines + 1) / 2,
                             input.kept_error_lines / 2);
  }
  return fmt::format(
      "[vesk] log: read the first {} bytes and the last {} bytes; not read between them: {} lines ({} bytes), "
      "{} of them at error level{}\n",
      input.head_bytes, input.tail_bytes, input.unread_lines, input.unread_bytes, input.unread_error_lines, kept);
}

}  // namespace vesk
