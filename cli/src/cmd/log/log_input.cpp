#include "cmd/log/log_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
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
constexpr std::size_t SKIP_BUFFER = std::size_t{128} << 10;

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

// Appends up to `most` bytes of `fd` to `window`, without zeroing them first; false at the end
// of input.
Result<bool> read_chunk(int fd, std::string& window, std::size_t most = READ_CHUNK) {
  const std::size_t old_size = window.size();
  ssize_t got = 0;
  int error = 0;
  window.resize_and_overwrite(old_size + most, [&](char* bytes, std::size_t) {
    do {
      got = ::read(fd, bytes + old_size, most);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    return old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  });
  if (error != 0) return std::unexpected(Error::from_errno(error));
  return got > 0;
}

// The bytes read after the head, as the chunks they came in, the front one partly fed.
class HeldChunks {
 public:
  void push(std::string chunk) {
    held_ += chunk.size();
    chunks_.push_back(std::move(chunk));
  }

  std::size_t held() const { return held_; }

  // A buffer for the next chunk: a let-go one when there is, so that a long middle reuses
  // the same few pages.
  std::string spare() {
    std::string chunk = std::move(spare_);
    chunk.clear();
    return chunk;
  }

  // Feeds whole chunks to `skipped` while the ones after them still hold `keep` bytes.
  void skip_whole_chunks(std::size_t keep, SkippedPart& skipped) {
    while (chunks_.size() > 1 && held_ - (chunks_.front().size() - offset_) >= keep) feed_front(SIZE_MAX, skipped);
  }

  // Feeds the front bytes past the last `keep` to `skipped`, then the rest of the line they
  // end in.
  void skip_front(std::size_t keep, SkippedPart& skipped) {
    for (std::size_t drop = held_ > keep ? held_ - keep : 0; drop > 0;) drop -= feed_front(drop, skipped);
    while (!skipped.at_line_start() && !chunks_.empty()) {
      const std::size_t newline = std::string_view(chunks_.front()).substr(offset_).find('\n');
      feed_front(newline == std::string_view::npos ? SIZE_MAX : newline + 1, skipped);
    }
  }

  void append_to(std::string& text) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) text.append(std::string_view(chunks_[i]).substr(i == 0 ? offset_ : 0));
  }

 private:
  // Feeds up to `most` bytes of the front chunk; how many.
  std::size_t feed_front(std::size_t most, SkippedPart& skipped) {
    const std::string_view rest = std::string_view(chunks_.front()).substr(offset_, most);
    skipped.feed(rest);
    offset_ += rest.size();
    held_ -= rest.size();
    if (offset_ == chunks_.front().size()) {
      // The first chunk is most of the limit: kept as a spare only when it is a read's size.
      if (chunks_.front().capacity() <= 2 * READ_CHUNK) spare_ = std::move(chunks_.front());
      chunks_.pop_front();
      offset_ = 0;
    }
    return rest.size();
  }

  std::deque<std::string> chunks_;
  std::size_t offset_ = 0;
  std::size_t held_ = 0;
  std::string spare_;
};

// A file says where its last `keep` bytes start: how many bytes from where `fd` stands come
// before them, if it says.
std::optional<std::uint64_t> bytes_before_tail(int fd, std::size_t keep) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || info.st_size <= at || static_cast<std::uint64_t>(info.st_size - at) <= keep) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size - at) - keep;
}

// Counts the next `bytes` of `fd` through one small buffer that stays in the cache, none of
// them held. A file that grows meanwhile is read on as a pipe is.
Result<void> skip_bytes(int fd, std::uint64_t bytes, SkippedPart& skipped) {
  std::string buffer;
  buffer.resize_and_overwrite(SKIP_BUFFER, [](char*, std::size_t size) { return size; });
  while (bytes > 0) {
    const ssize_t got = ::read(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buffer.size())));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(Error::from_errno(errno));
    if (got == 0) break;
    skipped.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    bytes -= static_cast<std::uint64_t>(got);
  }
  return {};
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
    // The bytes read after the head: a chunk no longer among the last `half` bytes is read as
    // part of the middle and let go, none moved to keep the rest.
    HeldChunks chunks;
    SkippedPart skipped;
    if (std::optional<std::uint64_t> middle = bytes_before_tail(fd, half)) {
      // All read past the head is in the middle: counted where it stands.
      skipped.feed(std::string_view(*text).substr(head));
      if (auto skipping = skip_bytes(fd, *middle, skipped); !skipping) return std::unexpected(std::move(skipping.error()));
    } else {
      chunks.push(text->substr(head));
    }
    // The head stays where it was read, and the kept tail goes after it in the same room.
    text->resize(head);
    input.head_bytes = head;
    for (bool more = true; more;) {
      // A pipe gives a few kilobytes a read: each chunk is filled to its size before it is kept.
      std::string chunk = chunks.spare();
      chunk.reserve(READ_CHUNK);
      while (more && chunk.size() < READ_CHUNK) {
        auto read = read_chunk(fd, chunk, READ_CHUNK - chunk.size());
        if (!read) return std::unexpected(std::move(read.error()));
        more = *read;
      }
      if (chunk.empty()) break;
      chunks.push(std::move(chunk));
      chunks.skip_whole_chunks(half, skipped);
    }
    chunks.skip_front(half, skipped);
    skipped.finish();
    input.tail_bytes = chunks.held();
    input.unread_lines = skipped.lines();
    input.unread_bytes = skipped.bytes();
    input.unread_error_lines = skipped.error_lines();
    input.kept_error_lines = skipped.kept_error_lines();
    // The error lines of the middle stand between the head and the tail, read as the log's own.
    if (skipped.kept_error_lines() != 0 && !text->empty() && text->back() != '\n') *text += '\n';
    const std::string kept_errors = skipped.kept_errors();
    text->reserve(text->size() + kept_errors.size() + chunks.held());
    *text += kept_errors;
    chunks.append_to(*text);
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
