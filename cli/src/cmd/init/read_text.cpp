/*
 * Reads a whole file into a string with POSIX open and read, retrying interrupted reads and
 * returning open or read failures as errno errors.
 */
#include "cmd/init/read_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

Result<std::string> read_text_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::from_errno(errno));
  std::string text;
  char buffer[65536];
  // The bound is checked before each read, so the text can end up to one buffer past max_bytes.
  while (text.size() <= max_bytes) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ::close(fd);
      return std::unexpected(Error::from_errno(saved));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace vesk
