/*
 * Finds and prepares the per-user cache folder. vesk_cache_folder resolves the path from the
 * environment without touching the disk. cache_dir then creates the folder with
 * make_private_directories and checks it with is_private_directory. It remembers the accepted path
 * in a mutex-guarded slot, so later calls that resolve to the same path skip both checks.
 */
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
#include "util/utf8.hpp"

namespace vesk {

std::filesystem::path platform_cache_home() {
  // A relative XDG_CACHE_HOME is ignored and falls through to HOME.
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

// Tries the leaf first and climbs only on ENOENT: for /a/b/c with only /a present, mkdir of c
// fails, /a/b is made, then c is retried. The parent test stops the climb at the root or a bare
// name.
int make_private_directories(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return 0;
  int error = errno;
  std::filesystem::path parent = dir.parent_path();
  if (error == ENOENT && !parent.empty() && parent != dir) {
    if (int failed = make_private_directories(parent)) return failed;
    if (::mkdir(dir.c_str(), 0700) == 0) return 0;
    error = errno;
  }
  // An existing entry counts as success when stat, which follows links, finds a directory;
  // is_private_directory rejects a link afterwards.
  return names_directory(dir) ? 0 : error;
}

bool is_private_directory(const std::filesystem::path& dir) {
  struct stat info {};
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path vesk_cache_folder() {
  if (const char* configured = std::getenv("VESK_CACHE_DIR");
      configured != nullptr && configured[0] != '\0' && is_valid_utf8(configured)) {
    return configured;
  }
  std::filesystem::path base = platform_cache_home();
  if (base.empty()) return {};
  return base / "vesk";
}

namespace {

// The folder last found ready in this process: a read of a tree asks once per file, and a
// hit should cost no more than the entry's own read.
struct ReadyFolder {
  std::mutex lock;
  std::filesystem::path dir;
};

ReadyFolder& ready_folder() {
  static ReadyFolder ready;
  return ready;
}

}  // namespace

Result<std::filesystem::path> cache_dir() {
  std::filesystem::path dir = vesk_cache_folder();
  if (dir.empty()) return fail("Failed to determine cache directory");
  ReadyFolder& ready = ready_folder();
  {
    std::lock_guard guard(ready.lock);
    // The lock is not held across creation, so two threads may both create the folder; the later
    // mkdir gets EEXIST and still returns 0.
    if (ready.dir == dir) return dir;
  }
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
  // Only a folder that passed the privacy check is remembered, so a rejected one is checked again
  // on every call.
  std::lock_guard guard(ready.lock);
  ready.dir = dir;
  return dir;
}

}  // namespace vesk
