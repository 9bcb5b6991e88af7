#include "cache/cache_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "util/debug.hpp"
#include "util/display_name.hpp"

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

bool is_private_directory(const std::filesystem::path& dir) {
  struct stat info {};
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result<std::filesystem::path> cache_dir() {
  std::filesystem::path base = platform_cache_home();
  if (base.empty()) return fail("Failed to determine cache directory");
  std::filesystem::path dir = base / "vesk";
  if (int failed = make_private_directories(dir)) return std::unexpected(Error::from_errno(failed));
  if (!is_private_directory(dir)) {
    std::string message = fmt::format(
        "cache directory {} is not owned by this user or is writable by others; working without it",
        display_name(dir.string()));
    static std::once_flag noticed;
    if (debug_enabled())
      std::call_once(noticed, [&message] { std::fprintf(stderr, "[vesk:notice] %s\n", message.c_str()); });
    return fail(message);
  }
  return dir;
}

}  // namespace vesk
