#include "cache/cache_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vesk {
namespace {

std::filesystem::path platform_cache_home() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return xdg;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".cache";
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> cache_dir() {
  std::filesystem::path base = platform_cache_home();
  if (base.empty()) return fail("Failed to determine cache directory");
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::filesystem::path dir = base / "vesk";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(Error::from_errno(errno).context(
        "failed to create cache directory " + dir.string()));
  }
  return dir;
}

}  // namespace vesk
