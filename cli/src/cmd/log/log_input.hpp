#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/error.hpp"

namespace vesk {

// A log read from standard input: whole lines up to the byte limit, bytes that are not UTF-8
// replaced. Past the limit, the first half of it and the last half are kept (where a log's
// final error usually is) and what came between them is counted, not kept, except a few of
// its error-level lines, which stand in the text between the two halves.
struct LogInput {
  std::string text;
  std::uint64_t head_bytes = 0;  // as they arrived, before any replacement
  std::uint64_t tail_bytes = 0;
  std::uint64_t unread_lines = 0;
  std::uint64_t unread_bytes = 0;
  std::uint64_t unread_error_lines = 0;
  std::uint64_t kept_error_lines = 0;  // of the unread ones, kept in `text`
};

// Reads the log from `fd` to its end: everything when it fits in `limit` bytes, else the
// whole lines of its first and last `limit / 2` bytes.
Result<LogInput> read_log_input(int fd, std::size_t limit);

// The first line of the output when part of the log was not read, e.g.
// "[vesk] log: read the first 33554400 bytes and the last 33554390 bytes; not read between
// them: 120 lines (5210 bytes), 3 of them at error level\n"; empty when everything was read.
std::string unread_notice(const LogInput& input);

}  // namespace vesk
