#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runner/unique_fd.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

Error errno_error(std::string_view what, const fs::path& path) {
  int saved = errno;
  return Error::from_errno(saved).context(fmt::format("{} {}", what, path.string()));
}

// The file a write lands in: the target of a symbolic link, so the link itself survives.
Result<fs::path> resolve_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec) {
    return std::unexpected(Error::from_error_code(ec).context("failed to resolve " + path.string()));
  }
  return target;
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

Result<void> write_whole(int fd, std::string_view text, const fs::path& temp) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(errno_error("failed to write", temp));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A rename is durable only once its directory is synced; failure here loses nothing.
void sync_directory(const fs::path& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

Result<void> write_file_atomically(const fs::path& path, std::string_view text,
                                   mode_t new_file_mode) {
  auto target = resolve_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  struct stat existing {};
  bool exists = ::stat(target->c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    return fail(fmt::format("refusing to replace {}: not a regular file", target->string()));
  }
  fs::path dir = target->parent_path();
  std::string temp = (dir / ("." + target->filename().string() + ".vesk-XXXXXX")).string();
  UniqueFd fd(::mkstemp(temp.data()));  // O_EXCL: never an existing file
  if (!fd) return std::unexpected(errno_error("failed to create a temporary file in", dir));

  mode_t mode = exists ? (existing.st_mode & 07777) : (new_file_mode & ~current_umask());
  Result<void> done = write_whole(fd.get(), text, temp);
  if (done && exists) (void)::fchown(fd.get(), existing.st_uid, existing.st_gid);
  if (done && ::fchmod(fd.get(), mode) != 0) {
    done = std::unexpected(errno_error("failed to set the mode of", temp));
  }
  if (done && ::fsync(fd.get()) != 0) done = std::unexpected(errno_error("failed to sync", temp));
  int close_result = ::close(fd.release());
  if (done && close_result != 0) done = std::unexpected(errno_error("failed to close", temp));
  if (done && ::rename(temp.c_str(), target->c_str()) != 0) {
    done = std::unexpected(errno_error("failed to replace", *target));
  }
  if (!done) {
    ::unlink(temp.c_str());
    return done;
  }
  sync_directory(dir);
  return {};
}

}  // namespace vesk
