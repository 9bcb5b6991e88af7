#include "cache/cache_usage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/file_descriptor.hpp"

namespace vesk {
namespace {

// Within one run the usage file is brought up to date at most every this many stored bytes:
// a read of a large tree then trims as it goes instead of only at its end.
constexpr std::uint64_t kSettleEveryBytes = std::uint64_t{16} << 20;

constexpr std::string_view kUsageFile = "usage";

// The block most file systems give a small file: the count is of what entries take on disk.
constexpr std::uint64_t kBlockBytes = 4096;

struct PendingUsage {
  std::mutex lock;
  std::filesystem::path dir;
  std::uint64_t bytes = 0;
};

PendingUsage& pending() {
  static PendingUsage usage;
  return usage;
}

std::uint64_t read_count(int fd) {
  char text[32] = {};
  ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  std::uint64_t count = 0;
  if (got > 0) std::from_chars(text, text + got, count);
  return count;
}

void write_count(int fd, std::uint64_t count) {
  std::string text = std::to_string(count);
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

bool is_entry_name(std::string_view name) {
  return name.size() > 5 && name.ends_with(".json") && !name.starts_with('.');
}

struct EntryFile {
  std::string name;
  std::uint64_t bytes = 0;
  struct timespec used {};
};

std::vector<EntryFile> list_entries(const std::filesystem::path& dir) {
  std::vector<EntryFile> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (!listing) return entries;
  const int dir_fd = ::dirfd(listing.get());
  while (const dirent* item = ::readdir(listing.get())) {
    if (!is_entry_name(item->d_name)) continue;
    struct stat info {};
    if (::fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    // What the entry takes on disk: a small entry still fills a whole block.
    entries.push_back({item->d_name, static_cast<std::uint64_t>(info.st_blocks) * 512, info.st_mtim});
  }
  return entries;
}

bool used_earlier(const EntryFile& a, const EntryFile& b) {
  if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec < b.used.tv_sec;
  return a.used.tv_nsec < b.used.tv_nsec;
}

// Adds `bytes` to the folder's usage file under its lock, trimming when the total passes `cap`.
void settle(const std::filesystem::path& dir, std::uint64_t bytes, std::uint64_t cap) {
  FileDescriptor fd(::open((dir / kUsageFile).c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX) != 0) return;
  // Replaced and stale entries are counted again, so the count only errs high; a trim sets
  // it to what is really there.
  std::uint64_t total = read_count(fd.get()) + bytes;
  if (total > cap) total = trim_cache_entries(dir, cap / 4 * 3);
  write_count(fd.get(), total);
}

}  // namespace

std::uint64_t trim_cache_entries(const std::filesystem::path& dir, std::uint64_t target) {
  std::vector<EntryFile> entries = list_entries(dir);
  std::uint64_t total = 0;
  for (const EntryFile& entry : entries) total += entry.bytes;
  if (total <= target) return total;
  std::ranges::sort(entries, used_earlier);
  for (const EntryFile& entry : entries) {
    if (total <= target) break;
    if (::unlink((dir / entry.name).c_str()) == 0) total -= entry.bytes;
  }
  return total;
}

void note_cache_entry_stored(const std::filesystem::path& dir, std::uint64_t bytes) {
  PendingUsage& usage = pending();
  std::uint64_t to_settle = 0;
  {
    std::lock_guard guard(usage.lock);
    usage.dir = dir;
    usage.bytes += (bytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    if (usage.bytes < kSettleEveryBytes) return;
    to_settle = std::exchange(usage.bytes, 0);
  }
  settle(dir, to_settle, kCacheCapBytes);
}

void settle_cache_usage(std::uint64_t cap) {
  PendingUsage& usage = pending();
  std::filesystem::path dir;
  std::uint64_t bytes = 0;
  {
    std::lock_guard guard(usage.lock);
    if (usage.bytes == 0) return;
    dir = usage.dir;
    bytes = std::exchange(usage.bytes, 0);
  }
  settle(dir, bytes, cap);
}

}  // namespace vesk
