/*
 * Builds the cache key for a file view by resolving the file's path to its canonical form, joining
 * it with the stamp, mode, options and running build into one "|"-separated string, and hashing
 * that with SHA-256. Folder resolutions are remembered for the whole process and shared across
 * threads, and the build string is computed once.
 */
#include "cache/cache_key.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "util/sha256.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

Result<std::string> resolved_path(const std::string& path) {
  // realpath given a null buffer allocates the result, which is released with std::free; on
  // failure its errno becomes the error.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::unexpected(Error::from_errno(errno));
  return std::string(resolved.get());
}

// Folders resolved in this run: a tree read asks for thousands of files in a few folders, and
// resolving a path reads every link on its way.
class ResolvedFolders {
 public:
  // The lock is released while resolving, so two threads may resolve the same folder at once;
  // emplace then keeps the first result. Failures are never remembered.
  Result<std::string> resolve(const std::string& folder) {
    {
      std::lock_guard guard(lock_);
      if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
    }
    auto resolved = resolved_path(folder);
    if (!resolved) return resolved;
    std::lock_guard guard(lock_);
    folders_.emplace(folder, *resolved);
    return resolved;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::string> folders_;
};

// The path with every link and dot resolved: the folder's resolution once per folder, the
// name itself resolved whole when it is a link or a dot name.
Result<std::string> canonical_path(const std::string& path) {
  static ResolvedFolders folders;
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  struct stat info {};
  // An empty name (path ending in "/"), a dot name, a link, or a name lstat cannot read goes whole
  // through realpath, which also reports a missing file.
  if (name.empty() || name == "." || name == ".." || ::lstat(path.c_str(), &info) != 0 ||
      S_ISLNK(info.st_mode)) {
    return resolved_path(path);
  }
  // For example, "a.c" gives ".", "/x" gives "/", and "src/a.c" gives "src".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  auto resolved = folders.resolve(folder);
  if (!resolved) return resolved;
  // The root resolves to "/", which already ends with a slash, so "/x" becomes "/x" rather than
  // "//x".
  if (!resolved->ends_with('/')) *resolved += '/';
  *resolved += name;
  return resolved;
}

}  // namespace

const std::string& program_build() {
  static const std::string build = [] {
    struct stat info {};
    // Without /proc/self/exe the build is the version alone, so builds sharing a version also
    // share keys.
    if (::stat("/proc/self/exe", &info) != 0) return std::string(VESK_VERSION);
    return fmt::format("{}+{}.{}.{}", VESK_VERSION, info.st_size, info.st_mtim.tv_sec,
                       info.st_mtim.tv_nsec);
  }();
  return build;
}

std::string format_optional_count(std::optional<std::uint64_t> count) {
  return count ? std::to_string(*count) : std::string("none");
}

Result<std::string> cache_key(const std::string& path, const FileStamp& stamp, Mode mode,
                              const ProcessOptions& options) {
  const std::int64_t mtime_secs = stamp.mtime_secs;
  auto canonical = canonical_path(path);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // The path is resolved first, so a path error is reported before a negative time.
  if (mtime_secs < 0) return fail("modification time before the Unix epoch");
  std::string_view language =
      options.language ? language_debug_name(*options.language) : std::string_view("none");
  // An absent limit is written "none" rather than a number, so no limit and a limit of 0 give
  // different keys.
  std::string fields = fmt::format(
      "{}|{}|{}|{}|{}|{}|{}|{}|{}|{}.{}|{}", to_lossy_utf8(*canonical), mtime_secs,
      mode_debug_name(mode), format_optional_count(options.max_lines),
      format_optional_count(options.last_lines), format_optional_count(options.tokens), language,
      stamp.size, stamp.mtime_nanos, stamp.ctime_secs, stamp.ctime_nanos, program_build());
  return sha256_hex(fields);
}

}  // namespace vesk
