#include "cache/cache_key.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "util/sha256.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

Result<std::string> canonical_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::unexpected(Error::from_errno(errno));
  return std::string(resolved.get());
}

}  // namespace

const std::string& program_build() {
  static const std::string build = [] {
    struct stat info {};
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
  if (mtime_secs < 0) return fail("modification time before the Unix epoch");
  std::string_view language =
      options.language ? language_debug_name(*options.language) : std::string_view("none");
  std::string fields = fmt::format(
      "{}|{}|{}|{}|{}|{}|{}|{}|{}|{}.{}|{}", to_lossy_utf8(*canonical), mtime_secs,
      mode_debug_name(mode), format_optional_count(options.max_lines),
      format_optional_count(options.last_lines), format_optional_count(options.tokens), language,
      stamp.size, stamp.mtime_nanos, stamp.ctime_secs, stamp.ctime_nanos, program_build());
  return sha256_hex(fields);
}

}  // namespace vesk
