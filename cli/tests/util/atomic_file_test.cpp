/*
 * Tests write_file_atomically. Replacing a file keeps its permission bits and leaves only the
 * target in the directory. A new file gets the requested mode less the umask. A symlink, a
 * directory or a missing parent directory is refused with false, and what was there stays
 * unchanged.
 */
#include "util/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Masks to the permission, setuid, setgid and sticky bits, dropping the file-type bits.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFile, ReplacesKeepingModeAndLeavesNoTemporary) {
  testing::TempDir dir;
  fs::path file = dir.write("settings.json", "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(write_file_atomically(file, "new text"));
  EXPECT_EQ(testing::slurp(file), "new text");
  EXPECT_EQ(mode_of(file), 0640u);
  std::size_t entries = 0;
  // A temporary file left behind would show up as a second entry.
  for ([[maybe_unused]] auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(AtomicFile, NewFileGetsTheModeLessUmaskAndLinksAreRefused) {
  testing::TempDir dir;
  // 0666 less umask 022 gives 0644. The old mask is put back straight after, so later tests run
  // with the process mask they expect.
  mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_file_atomically(dir / "new.md", "x", 0666));
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir / "new.md"), 0644u);

  fs::path real = dir.write("real.md", "before");
  fs::create_symlink(real, dir / "link.md");
  EXPECT_FALSE(write_file_atomically(dir / "link.md", "after"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(testing::slurp(real), "before");
}

TEST(AtomicFile, FailureLeavesTheFileAsItWas) {
  testing::TempDir dir;
  fs::create_directory(dir / "sub");
  EXPECT_FALSE(write_file_atomically(dir / "sub", "x"));  // a directory is never replaced
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  // A missing parent directory fails instead of being created.
  EXPECT_FALSE(write_file_atomically(dir / "missing" / "f", "x"));
}

}  // namespace
}  // namespace vesk
