#include "cmd/log/log_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "main/bounded_read.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

struct Counted {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  bool ends_line = true;
};

void count(std::string_view bytes, Counted& counted) {
  if (bytes.empty()) return;
  counted.bytes += bytes.size();
  counted.lines += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  counted.ends_line = bytes.back() == '\n';
}

// Reads `fd` to its end, counting and dropping what arrives.
Result<void> count_rest(int fd, Counted& counted) {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(Error::from_errno(errno));
    if (got == 0) return {};
    count(std::string_view(buffer.data(), static_cast<std::size_t>(got)), counted);
  }
}

}  // namespace

Result<LogInput> read_log_input(int fd, std::size_t limit) {
  auto text = read_at_most(fd, limit);
  if (!text) return std::unexpected(std::move(text.error()));
  LogInput input;
  if (text->size() > limit) {
    // Whole lines only: the line the limit falls in is counted with the rest.
    const std::size_t last_newline = text->rfind('\n', limit - 1);
    const std::size_t kept = last_newline == std::string::npos ? limit : last_newline + 1;
    Counted counted;
    count(std::string_view(*text).substr(kept), counted);
    text->resize(kept);
    if (auto rest = count_rest(fd, counted); !rest) return std::unexpected(std::move(rest.error()));
    input.unread_lines = counted.lines + (counted.ends_line ? 0 : 1);
    input.unread_bytes = counted.bytes;
  }
  input.read_bytes = text->size();
  input.text = is_valid_utf8(*text) ? std::move(*text) : to_lossy_utf8(std::move(*text));
  return input;
}

std::string unread_notice(const LogInput& input) {
  if (input.unread_bytes == 0) return {};
  return fmt::format("[vesk] log: read the first {} bytes; not read: {} lines ({} bytes)\n",
                     input.read_bytes, input.unread_lines, input.unread_bytes);
}

}  // namespace vesk
