#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// The largest source file or standard input the file-reading command accepts.
inline constexpr std::size_t kMaxInputBytes = 52428800;

// Reads from `fd` until end of input or until more than `limit` bytes have arrived, so an
// endless stream never grows memory past limit + 1 bytes.
Result<std::string> read_at_most(int fd, std::size_t limit);

// One line on standard error saying that `count` bytes of `what` (a quoted file name or
// "standard input") are not UTF-8 and are shown as U+FFFD: a read is never refused for its
// encoding, and never changes it without a word. Nothing when the count is 0.
Result<void> note_replaced_bytes(std::string_view what, std::size_t count);
// The line note_replaced_bytes writes; empty when no byte was replaced.
std::string replaced_bytes_note(std::string_view what, std::size_t count);

}  // namespace vesk
