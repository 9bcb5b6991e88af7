#include "cache/cache_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "cache/cache_dir.hpp"
#include "cache/cache_usage.hpp"
#include "main/bounded_read.hpp"
#include "util/file_descriptor.hpp"

namespace vesk {
namespace {

// An entry holds at most one transformed file, which is never larger than its source.
constexpr std::size_t kMaxEntryBytes = 8 * kMaxInputBytes;

std::filesystem::path entry_path(const std::filesystem::path& dir, const std::string& key) {
  return dir / (key + ".json");
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<FileStamp> stamp_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec,
                   static_cast<std::int64_t>(info.st_size)};
}

struct timespec file_clock_now() {
  // The kernel stamps most file changes from its coarse clock.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool stamp_tells_later_edits(const FileStamp& stamp, const struct timespec& clock) {
  return stamp.ctime_secs != clock.tv_sec || stamp.ctime_nanos != clock.tv_nsec;
}

std::optional<CacheEntry> load_cache_entry(const std::filesystem::path& dir,
                                           const std::string& key) {
  FileDescriptor fd(::open(entry_path(dir, key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  auto text = read_at_most(fd.get(), kMaxEntryBytes);
  if (!text || text->size() > kMaxEntryBytes) return std::nullopt;
  auto entry = parse_cache_entry(*text);
  if (!entry) return std::nullopt;
  // The entry's modification time is when it was last used: the size cap removes the oldest.
  (void)::futimens(fd.get(), nullptr);
  return std::move(*entry);
}

void remove_cache_entry(const std::filesystem::path& dir, const std::string& key) {
  ::unlink(entry_path(dir, key).c_str());
}

bool store_cache_entry(const std::filesystem::path& dir, const std::string& key,
                       const CacheEntry& entry) {
  std::string temp = (dir / ("." + key + ".XXXXXX")).string();
  // mkstemp creates the file exclusively with permission bits 0600.
  int created = ::mkstemp(temp.data());
  // The folder is checked once per run; one removed since is made again.
  if (created < 0 && errno == ENOENT && make_private_directories(dir) == 0 &&
      is_private_directory(dir)) {
    temp = (dir / ("." + key + ".XXXXXX")).string();
    created = ::mkstemp(temp.data());
  }
  FileDescriptor fd(created);
  if (fd.get() < 0) return false;
  const std::string text = serialize_cache_entry(entry);
  bool written = write_all(fd.get(), text) && ::fchmod(fd.get(), 0600) == 0;
  bool closed = ::close(fd.release()) == 0;
  if (written && closed && ::rename(temp.c_str(), entry_path(dir, key).c_str()) == 0) {
    note_cache_entry_stored(dir, text.size());
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

}  // namespace vesk
