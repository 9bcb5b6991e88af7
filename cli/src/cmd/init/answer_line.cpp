/*
 * Reads one prompt answer a byte at a time with getc, stopping at a line feed or at the end of
 * input.
 */
#include "cmd/init/answer_line.hpp"

#include <cerrno>
#include <cstdio>

namespace vesk {

namespace {
constexpr std::size_t ANSWER_LIMIT = 4096;
}  // namespace

Result<std::optional<std::string>> read_answer_line() {
  std::string line;
  bool read_any = false;
  for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
    read_any = true;
    if (c == '\n') return line;
    // Bytes past the limit are still read, so the next read starts on the next line.
    if (line.size() < ANSWER_LIMIT) line.push_back(static_cast<char>(c));
  }
  if (std::ferror(stdin)) return std::unexpected(Error::from_errno(EIO));
  if (!read_any) return std::nullopt;
  return line;
}

}  // namespace vesk
