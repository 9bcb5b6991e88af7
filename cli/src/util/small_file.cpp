#include "util/small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/file_descriptor.hpp"

namespace vesk {

std::optional<std::string> first_line_of_file(const std::string& path, std::size_t limit) {
  // Non-blocking, so that a FIFO put where a mark file belongs cannot hold the open.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    ssize_t got = ::read(fd.get(), text.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (text.find('\n', filled - static_cast<std::size_t>(got)) < filled) break;
  }
  text.resize(filled);
  if (std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace vesk
