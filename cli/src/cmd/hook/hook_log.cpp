/*
 * Writes hook mode's diagnostics and audit lines into files in the log directory, each line as one
 * append so that lines from concurrent hooks stay whole. log_hook_message and write_hook_audit
 * find the directory with hook_log_dir and use it only after prepare_directory has made and
 * checked it. They then append through append_line, which first rotates a file past its size limit
 * into ".1", ".2" and ".3". keep_hook_message and log_kept_hook_message split that work in two:
 * the first builds the paths and the text ahead of time behind a shared atomic pointer, and the
 * second makes only system calls, so a signal handler may call it. Calendar text comes from
 * civil_from_epoch, which needs no time zone or locale.
 */
#include "cmd/hook/hook_log.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "secrets/secret_mask.hpp"
#include "cache/cache_dir.hpp"
#include "runner/unique_fd.hpp"
#include "util/clock.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// Proleptic Gregorian calendar from a day count, day 0 being 1970-01-01.
CivilTime civil_from_epoch(std::int64_t seconds) {
  // Times before the epoch are clamped to 1970-01-01T00:00:00Z, so none of the unsigned fields
  // below can go negative.
  if (seconds < 0) seconds = 0;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Counts days from 0000-03-01 instead of 1970-01-01, which puts February, and so its leap day,
  // at the end of each shifted year; 146097 is the number of days in one 400-year cycle. Worked
  // example: 5097600 seconds is day 59, which gives z 719527, era 4, doe 135139, yoe 370, doy 0,
  // mp 0, and so 1970-03-01.
  std::int64_t z = days + 719468;
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  // Year within the 400-year era (0 to 399), removing the extra days of the 4-, 100- and 400-year
  // leap cycles before dividing by 365.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March (0) to February (11); 153 is the day count of the five months from
  // March to July.
  std::int64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // In the shifted year, January and February come after December, so they belong to the next
  // calendar year.
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day, static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60), static_cast<unsigned>(rest % 60)};
}

// The logs hold commands: the directory is made 0700 and the files 0600. A directory that
// another user owns or can write to is not used at all.
bool prepare_directory(const fs::path& dir) {
  // The directory is made first and checked afterwards, so a folder that already exists is checked
  // just the same; an empty path means there is no log.
  return !dir.empty() && make_private_directories(dir) == 0 && is_private_directory(dir);
}

UniqueFd open_append(const fs::path& path) {
  // O_NOFOLLOW refuses a symbolic link at the log's name; with O_APPEND, every write lands at the
  // file's current end even while other processes write.
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

std::uintmax_t size_of(const fs::path& path) {
  struct stat info {};
  // A missing or unreadable file counts as size 0, so it is never rotated.
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

void rotate(const fs::path& path) {
  // The oldest file moves first: ".2" replaces ".3", then ".1" becomes ".2", then the live log
  // becomes ".1", so at most three old logs remain. A rename of a file that does not exist fails,
  // and that failure is ignored.
  for (unsigned n = 3; n > 1; --n) {
    (void)::rename(numbered_path(path, n - 1).c_str(), numbered_path(path, n).c_str());
  }
  (void)::rename(path.c_str(), numbered_path(path, 1).c_str());
}

// One line, one write on an O_APPEND descriptor: concurrent hooks never interleave lines.
// Rotation happens under a lock on the log, after checking the size again, so two hooks
// that both saw a full log rotate it once.
void append_line(const fs::path& path, std::string_view line, std::uintmax_t rotate_at) {
  // This first check takes no lock, so the usual case of a log under its limit costs no flock.
  if (size_of(path) >= rotate_at) {
    UniqueFd held = open_append(path);
    if (held && ::flock(held.get(), LOCK_EX) == 0) {
      // flock locks the file itself, not its name. A hook that locked a log another hook has just
      // renamed finds a new, small file at the path and does not rotate it again.
      if (size_of(path) >= rotate_at) rotate(path);
      (void)::flock(held.get(), LOCK_UN);
    }
  }
  // Opened again after any rotation, so the line goes into the new log and not into the renamed
  // one.
  UniqueFd fd = open_append(path);
  if (!fd) return;
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(fd.get(), line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A failed or zero-length write drops the rest of the line: logging is best effort.
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// What `log_kept_hook_message` writes, kept before the handler that writes it is installed
// and never freed: a handler only reads it.
struct KeptMessage {
  std::string dir;
  std::string file;
  std::string text;
};
// Set by keep_hook_message and read by the signal handler; the release store and the acquire load
// make sure the handler sees the fully built strings.
std::atomic<const KeptMessage*> kept{nullptr};

// "YYYY-MM-DDTHH:MM:SSZ" into `out` (20 characters), allocating nothing.
char* put_timestamp(char* out, std::int64_t epoch_seconds) {
  CivilTime t = civil_from_epoch(epoch_seconds);
  // Writes the digits right to left with zero padding, for example month 3 with two digits as
  // "03", then the separator, and moves `out` past both.
  auto put = [&out](std::int64_t value, int digits, char after) {
    for (int i = digits - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out += digits;
    if (after != '\0') *out++ = after;
  };
  put(t.year, 4, '-');
  put(t.month, 2, '-');
  put(t.day, 2, 'T');
  put(t.hour, 2, ':');
  put(t.minute, 2, ':');
  put(t.second, 2, 'Z');
  return out;
}

}  // namespace

void keep_hook_message(std::string_view message) {
  std::optional<fs::path> dir = hook_log_dir();
  if (!dir) return;
  // An earlier kept message is replaced but never freed, so a handler that already loaded the old
  // pointer still reads valid memory.
  kept.store(new KeptMessage{dir->native(), (*dir / "hook.log").native(), std::string(message)},
             std::memory_order_release);
}

void log_kept_hook_message() noexcept {
  const KeptMessage* message = kept.load(std::memory_order_acquire);
  if (message == nullptr) return;
  // The same private folder `log_hook_message` insists on, made one level deep at most.
  (void)::mkdir(message->dir.c_str(), 0700);
  struct stat info {};
  if (::lstat(message->dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return;
  }
  // 24 bytes hold '[' plus the 20-character timestamp plus "] ", which is 23.
  char stamp[24];
  char* end = stamp;
  *end++ = '[';
  end = put_timestamp(end, static_cast<std::int64_t>(::time(nullptr)));
  *end++ = ']';
  *end++ = ' ';
  const iovec parts[] = {{stamp, static_cast<std::size_t>(end - stamp)},
                         {const_cast<char*>(message->text.data()), message->text.size()},
                         {const_cast<char*>("\n"), 1}};
  int fd = ::open(message->file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // One write: concurrent hooks never interleave lines.
  (void)!::writev(fd, parts, 3);
  ::close(fd);
}

std::optional<fs::path> hook_log_dir() {
  // An empty value keeps the logs in the current directory; the cache and the store never go
  // there.
  if (const char* dir = std::getenv("VESK_CACHE_DIR"); dir != nullptr && dir[0] == '\0') {
    // A relative ".", so the folder follows the process's working directory.
    return fs::path(".");
  }
  fs::path folder = vesk_cache_folder();
  // When no cache folder is known, nothing is logged at all.
  if (folder.empty()) return std::nullopt;
  return folder;
}

void log_hook_message(std::string_view message) {
  std::optional<fs::path> dir = hook_log_dir();
  if (!dir) return;
  if (!prepare_directory(*dir)) return;
  std::string line = fmt::format("[{}] {}\n", utc_timestamp_text(unix_now()), mask_secrets(message));
  append_line(*dir / "hook.log", line, HOOK_LOG_ROTATE_BYTES);
}

void write_hook_audit(std::string_view original, bool matched, std::string_view rewritten) {
  const char* audit = std::getenv("VESK_HOOK_AUDIT");
  // Only the exact text "1" turns auditing on; "true", "yes" or "01" leave it off.
  if (audit == nullptr || std::strcmp(audit, "1") != 0) return;
  std::optional<fs::path> dir = hook_log_dir();
  if (!dir) return;
  nlohmann::json entry;
  entry["matched"] = matched;
  entry["original"] = mask_secrets(original);
  entry["rewritten"] = mask_secrets(rewritten);
  entry["timestamp"] = utc_date_text(unix_now());
  // The replace handler turns invalid UTF-8 in a command into replacement characters instead of
  // throwing from dump.
  std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (!prepare_directory(*dir)) return;
  append_line(*dir / "hook-audit.log", line, HOOK_AUDIT_ROTATE_BYTES);
}

bool once_per_day(const fs::path& marker) {
  std::string today = utc_date_text(unix_now());
  // When the directory cannot be made private, this returns true, because the day cannot be
  // recorded and so the caller warns.
  if (!prepare_directory(marker.parent_path())) return true;
  {
    UniqueFd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd) {
      char buffer[64];
      // Reads at most 64 bytes; a marker whose trimmed text is today's "YYYY-MM-DD" means the
      // warning was already given today.
      ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      if (is_valid_utf8(text) && trim_white_space(text) == today) return false;
    }
  }
  UniqueFd out(::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  // If the marker cannot be written, this still returns true, so the warning comes again on the
  // next call.
  if (out) (void)!::write(out.get(), today.data(), today.size());
  return true;
}

fs::path numbered_path(const fs::path& path, unsigned number) {
  // For example "hook.log" with number 2 gives "hook.log.2".
  return fs::path(path.string() + "." + std::to_string(number));
}

std::string utc_date_text(std::int64_t epoch_seconds) {
  CivilTime t = civil_from_epoch(epoch_seconds);
  // For example 5097600 seconds gives "1970-03-01".
  return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
}

std::string utc_timestamp_text(std::int64_t epoch_seconds) {
  CivilTime t = civil_from_epoch(epoch_seconds);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

}  // namespace vesk
