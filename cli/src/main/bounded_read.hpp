#pragma once

#include <cstddef>
#include <string>

#include "util/error.hpp"

namespace vesk {

// The largest source file or standard input the file-reading command accepts.
inline constexpr std::size_t kMaxInputBytes = 52428800;

// Reads from `fd` until end of input or until more than `limit` bytes have arrived, so an
// endless stream never grows memory past limit + 1 bytes.
Result<std::string> read_at_most(int fd, std::size_t limit);

// "stream did not contain valid UTF-8" unless the text is UTF-8.
Result<void> require_utf8(const std::string& text);

}  // namespace vesk
