#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "cache/cache_entry.hpp"

namespace vesk {

// What identified a source file when its entry was looked up. Any write changes the
// status-change time, which no user can set back, so an edited file never keeps its stamp.
struct FileStamp {
  std::int64_t mtime_secs = 0;
  long mtime_nanos = 0;
  std::int64_t ctime_secs = 0;
  long ctime_nanos = 0;
  std::int64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of `path`, symbolic links followed.
std::optional<FileStamp> stamp_file(const std::string& path);

// The coarse clock that stamps file changes, read after a file's stamp and before the file.
// A stamp older than it cannot be given again to a later edit; one of the same tick can (two
// writes within a few milliseconds may share every time field), so such an entry is not
// stored. A stamp past it came from the fine clock, which kernels with multigrain timestamps
// (Linux 6.13 on) use for the next change of a file whose times were read: a later edit is
// stamped later still.
struct timespec file_clock_now();
bool stamp_tells_later_edits(const FileStamp& stamp, const struct timespec& clock);

// Reads "<dir>/<key>.json"; an entry that cannot be read or parsed is absent. A symbolic
// link at the entry's name is never followed.
std::optional<CacheEntry> load_cache_entry(const std::filesystem::path& dir,
                                           const std::string& key);

void remove_cache_entry(const std::filesystem::path& dir, const std::string& key);

// Writes the entry to a private temporary file in `dir` and renames it over "<key>.json",
// so readers never meet a partial entry and a link planted at the name is replaced, not
// followed. Returns false on any failure; callers ignore it.
bool store_cache_entry(const std::filesystem::path& dir, const std::string& key,
                       const CacheEntry& entry);

}  // namespace vesk
