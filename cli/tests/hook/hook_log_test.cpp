/*
 * Tests the hook's logging: UTC date text, a private log folder with owner-only files, secrets
 * masked in the audit log, and auditing only when VESK_HOOK_AUDIT is exactly "1". It also covers
 * size-based rotation that keeps three numbered files and the once-a-day marker. Each test points
 * VESK_CACHE_DIR at a scratch folder so that log_hook_message and write_hook_audit write there,
 * and FixedClock pins the time that entries carry.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "cmd/hook/hook_log.hpp"
#include "fixed_clock.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Returns only the permission bits; if stat fails, info stays zeroed and the result is 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(HookLog, DatesFromTheCivilCalendar) {
  EXPECT_EQ(utc_date_text(0), "1970-01-01");
  // Negative seconds still give the epoch date rather than a day in 1969.
  EXPECT_EQ(utc_date_text(-5), "1970-01-01");
  EXPECT_EQ(utc_timestamp_text(1738367999), "2025-01-31T23:59:59Z");
  // A leap day in a century year divisible by 400, which the civil-calendar arithmetic must keep.
  EXPECT_EQ(utc_date_text(951782400), "2000-02-29");
  EXPECT_EQ(numbered_path("/x/hook.log", 2), fs::path("/x/hook.log.2"));
}

TEST(HookLog, PrivateDirectoryAndFilesWithSecretsMasked) {
  TempDir root;
  fs::path dir = root / "new/logs";
  ScopedEnv cache("VESK_CACHE_DIR", dir.string());
  ScopedEnv audit("VESK_HOOK_AUDIT", "1");
  testing::FixedClock clock;
  log_hook_message("first");
  write_hook_audit("AWS_SECRET_ACCESS_KEY=abc123 aws s3 ls", false, "");
  write_hook_audit("cargo test", true, "vesk test cargo");

  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "hook.log"), 0600u);
  EXPECT_EQ(mode_of(dir / "hook-audit.log"), 0600u);
  std::string log = testing::slurp(dir / "hook.log");
  // That is 29 bytes: the 22-character bracketed timestamp, a space, "first" and the newline.
  EXPECT_EQ(log.size(), 29u);
  EXPECT_EQ(log, "[2026-06-10T12:00:00Z] first\n");
  std::string entries = testing::slurp(dir / "hook-audit.log");
  // The secret's value appears nowhere in the audit file, and a matched entry carries only the
  // date, with its keys in sorted order.
  EXPECT_EQ(entries.find("abc123"), std::string::npos) << entries;
  EXPECT_NE(entries.find(R"({"matched":true,"original":"cargo test","rewritten":"vesk test cargo","timestamp":"2026-06-10"}
)"),
            std::string::npos)
      << entries;
}

TEST(HookLog, AuditOnlyForExactlyOne) {
  TempDir dir;
  ScopedEnv cache("VESK_CACHE_DIR", dir.path().string());
  // Neither "true", a padded " 1" nor "0" turns auditing on, so the file is never created.
  for (const char* value : {"true", " 1", "0"}) {
    ScopedEnv audit("VESK_HOOK_AUDIT", value);
    write_hook_audit("cargo test", true, "vesk test cargo");
  }
  EXPECT_FALSE(fs::exists(dir / "hook-audit.log"));
}

TEST(HookLog, RotatesAtTheLimitAndKeepsThree) {
  TempDir dir;
  ScopedEnv cache("VESK_CACHE_DIR", dir.path().string());
  fs::path log = dir / "hook.log";
  std::ofstream(log) << std::string(HOOK_LOG_ROTATE_BYTES - 1, 'a');
  // The size is checked before writing, so a file one byte under the limit takes this message and
  // grows past it without rotating.
  log_hook_message("kept");
  EXPECT_FALSE(fs::exists(dir / "hook.log.1"));
  // At exactly the limit, the next message shifts hook.log to .1, .1 to .2 and .2 to .3, and drops
  // the old .3.
  fs::resize_file(log, HOOK_LOG_ROTATE_BYTES);
  for (int n = 1; n <= 3; ++n) dir.write("hook.log." + std::to_string(n), std::to_string(n));
  log_hook_message("after");
  EXPECT_EQ(fs::file_size(dir / "hook.log.1"), HOOK_LOG_ROTATE_BYTES);
  EXPECT_EQ(testing::slurp(dir / "hook.log.2"), "1");
  EXPECT_EQ(testing::slurp(dir / "hook.log.3"), "2");
  EXPECT_TRUE(testing::slurp(log).ends_with("] after\n"));
}

TEST(HookLog, OncePerDayMarker) {
  TempDir dir;
  fs::path marker = dir / "sub/.hook-version-warned-claude-code";
  {
    testing::FixedClock clock;
    EXPECT_TRUE(once_per_day(marker));
    EXPECT_FALSE(once_per_day(marker));
    // The marker holds today's date with no newline. A trailing newline still reads as today,
    // while any other date lets the call through and rewrites the marker.
    EXPECT_EQ(testing::slurp(marker), "2026-06-10");
    dir.write("sub/.hook-version-warned-claude-code", "2026-06-10\n");
    EXPECT_FALSE(once_per_day(marker));
    dir.write("sub/.hook-version-warned-claude-code", "2000-01-01");
    EXPECT_TRUE(once_per_day(marker));
  }
  // Twelve hours past the pinned noon falls on the next UTC day, so the marker written earlier is
  // stale and allows one more call.
  testing::FixedClock midnight(testing::FIXED_NOW + 12 * 3600);  // starts another day
  EXPECT_TRUE(once_per_day(marker));
  EXPECT_FALSE(once_per_day(marker));
}

}  // namespace
}  // namespace vesk
