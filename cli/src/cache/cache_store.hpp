#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cache/cache_entry.hpp"

namespace vesk {

// What identified a source file when its entry was looked up.
struct FileStamp {
  std::int64_t mtime_secs = 0;
  long mtime_nanos = 0;
  std::int64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of `path`, symbolic links followed.
std::optional<FileStamp> stamp_file(const std::string& path);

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
