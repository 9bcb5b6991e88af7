// The view cache's size cap: the least recently used entries go first, and a hit counts as a use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cache/cache_store.hpp"
#include "cache/cache_usage.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10;

CacheEntry entry_of(int i) {
  CacheEntry entry;
  entry.path = "/src/m" + std::to_string(i) + ".py";
  entry.mtime_secs = 1;
  entry.content = std::string(1000, 'x');
  return entry;
}

std::string key_of(int i) { return "k" + std::to_string(i); }

// What the cap counts of an entry: its blocks.
std::uint64_t on_disk(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// Entry i was last used i seconds after the others' epoch: k0 is the oldest.
void store_aged_entries(const fs::path& dir) {
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_TRUE(store_cache_entry(dir, key_of(i), entry_of(i)));
    const struct timespec times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / (key_of(i) + ".json")).c_str(), times, 0), 0);
  }
}

std::string present(const fs::path& dir) {
  std::string keys;
  for (int i = 0; i < kEntries; ++i) {
    if (fs::exists(dir / (key_of(i) + ".json"))) keys += key_of(i) + " ";
  }
  return keys;
}

TEST(CacheCap, TrimKeepsTheMostRecentlyUsedEntries) {
  settle_cache_usage(UINT64_MAX);  // what earlier tests stored is not this test's
  testing::TempDir dir;
  store_aged_entries(dir.path());
  testing::write_file(dir / "usage", "0");
  const std::uint64_t one = on_disk(dir / "k0.json");

  ASSERT_TRUE(load_cache_entry(dir.path(), "k0"));  // a hit makes the oldest the newest
  EXPECT_EQ(trim_cache_entries(dir.path(), 4 * one), 4 * one);
  EXPECT_EQ(present(dir.path()), "k0 k7 k8 k9 ");
  EXPECT_TRUE(fs::exists(dir / "usage"));  // only entries are removed

  EXPECT_EQ(trim_cache_entries(dir.path(), 100 * one), 4 * one);  // under the target: nothing goes
  EXPECT_EQ(present(dir.path()), "k0 k7 k8 k9 ");
}

// Every process adds what it stored to the folder's usage count; past the cap the folder is
// trimmed to three quarters of it and the count set to what is left.
TEST(CacheCap, SettlingPastTheCapTrims) {
  settle_cache_usage(UINT64_MAX);
  testing::TempDir dir;
  store_aged_entries(dir.path());
  const std::uint64_t one = on_disk(dir / "k0.json");

  settle_cache_usage(kEntries * one);  // at the cap, not past it
  EXPECT_EQ(testing::slurp(dir / "usage"), std::to_string(kEntries * one));
  EXPECT_EQ(present(dir.path()), "k0 k1 k2 k3 k4 k5 k6 k7 k8 k9 ");

  ASSERT_TRUE(store_cache_entry(dir.path(), "k9", entry_of(9)));  // a rewrite counts again
  settle_cache_usage(8 * one);
  EXPECT_EQ(present(dir.path()), "k4 k5 k6 k7 k8 k9 ");
  EXPECT_EQ(testing::slurp(dir / "usage"), std::to_string(6 * one));
}

}  // namespace
}  // namespace vesk
