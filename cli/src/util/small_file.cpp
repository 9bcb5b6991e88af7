#include "util/small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/file_descriptor.hpp"

namespace vesk {
namespace {

// Up to `limit` bytes from the start of a regular file, stopping early after a line end when
// only the first line is wanted.
std::optional<std::string> read_start(const std::string& path, std::size_t limit, bool first_line_only,
                                      bool* missing = nullptr) {
  // Non-blocking, so that a FIFO put where a file belongs cannot hold the open.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (missing != nullptr) *missing = fd.get() < 0 && errno == ENOENT;
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Room for what the file holds now (and one byte to see its end), grown if it grows: a
  // buffer sized at the limit would be zeroed, and each of its pages faulted in, for nothing.
  std::string text(std::min(limit, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1), '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == text.size()) text.resize(std::min(limit, 2 * text.size()));
    ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (first_line_only && text.find('\n', filled - static_cast<std::size_t>(got)) < filled) break;
  }
  text.resize(filled);
  return text;
}

}  // namespace

std::optional<std::string> first_line_of_file(const std::string& path, std::size_t limit) {
  std::optional<std::string> text = read_start(path, limit, true);
  if (!text) return std::nullopt;
  if (std::size_t end = text->find('\n'); end != std::string::npos) text->resize(end);
  return text;
}

std::optional<std::string> whole_small_file(const std::string& path, std::size_t limit, bool* missing) {
  std::optional<std::string> text = read_start(path, limit + 1, false, missing);
  if (!text || text->size() > limit) return std::nullopt;
  return text;
}

}  // namespace vesk
