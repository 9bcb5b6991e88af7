#include "main/bounded_read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/utf8.hpp"

namespace vesk {

Result<std::string> read_at_most(int fd, std::size_t limit) {
  // A regular file says how much room it needs; anything else starts with 64 KiB.
  std::size_t room = 65536;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    room = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string data;
  data.resize(std::min(room, limit + 1));
  std::size_t filled = 0;
  while (filled <= limit) {
    if (filled == data.size()) data.resize(std::min(data.size() * 2, limit + 1));
    ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  return data;
}

Result<void> require_utf8(const std::string& text) {
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return {};
}

}  // namespace vesk
