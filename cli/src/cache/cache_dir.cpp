#include "cache/cache_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vesk {

std::filesystem::path platform_cache_home() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return xdg;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".cache";
  }
  return {};
}

namespace {

bool names_directory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int make_private_directories(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return 0;
  int error = errno;
  std::filesystem::path parent = dir.parent_path();
  if (error == ENOENT && !parent.empty() && parent != dir) {
    if (int failed = make_private_directories(parent)) return failed;
    if (::mkdir(dir.c_str(), 0700) == 0) return 0;
    error = errno;
  }
  return names_directory(dir) ? 0 : error;
}

Result<std::filesystem::path> cache_dir() {
  std::filesystem::path base = platform_cache_home();
  if (base.empty()) return fail("Failed to determine cache directory");
  std::filesystem::path dir = base / "vesk";
  if (int failed = make_private_directories(dir)) return std::unexpected(Error::from_errno(failed));
  return dir;
}

}  // namespace vesk
