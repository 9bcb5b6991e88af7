/*
 * Takes an exclusive flock on a directory opened read-only, waiting through signal interruptions,
 * and returns the descriptor that holds the lock.
 */
#include "cmd/init/init_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include <fmt/format.h>

namespace vesk {

Result<UniqueFd> lock_folder(const std::filesystem::path& folder) {
  // An empty path locks the current directory.
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(Error::from_errno(errno).context(fmt::format("cannot open {}", folder.string())));
  }
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return std::unexpected(Error::from_errno(errno).context(fmt::format("cannot lock {}", folder.string())));
    }
  }
  return fd;
}

}  // namespace vesk
