#pragma once

#include <cstdint>
#include <string>

#include "util/error.hpp"

namespace vesk {

// A log read from standard input: whole lines up to the byte limit, bytes that are not UTF-8
// replaced, and a count of what came after the limit.
struct LogInput {
  std::string text;
  std::uint64_t read_bytes = 0;  // as they arrived, before any replacement
  std::uint64_t unread_lines = 0;
  std::uint64_t unread_bytes = 0;
};

// Reads the log from `fd`: up to `limit` bytes, cut after the last whole line within them;
// the rest is read to its end and counted, not kept.
Result<LogInput> read_log_input(int fd, std::size_t limit);

// The first line of the output when part of the log was not read, e.g.
// "[vesk] log: read the first 67108812 bytes; not read: 120 lines (5210 bytes)\n"; empty when
// everything was read.
std::string unread_notice(const LogInput& input);

}  // namespace vesk
