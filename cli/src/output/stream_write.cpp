/*
 * Writes a whole text to a stdio stream, reporting a short write as an error.
 */
#include <cerrno>
#include <cstdio>

#include "output/stream_write.hpp"

namespace vesk {

Result<void> write_all(std::FILE* stream, std::string_view text) {
  if (text.empty()) return {};
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    // A short write that set no errno reports EIO.
    return std::unexpected(Error::from_errno(errno != 0 ? errno : EIO));
  }
  return {};
}

}  // namespace vesk
