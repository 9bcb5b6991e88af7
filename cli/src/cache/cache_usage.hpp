#pragma once

#include <cstdint>
#include <filesystem>

namespace vesk {

// The view cache's size cap, on disk (a small entry counts its whole block): past it, the least recently used entries are removed until the
// entries take at most three quarters of it.
inline constexpr std::uint64_t kCacheCapBytes = std::uint64_t{256} << 20;

// Counts the bytes of an entry just stored in `dir`. The count is kept in the folder's usage
// file (shared by every vesk process, under a lock) once this process has stored enough to
// matter, and at the end of the run by `settle_cache_usage`.
void note_cache_entry_stored(const std::filesystem::path& dir, std::uint64_t bytes);

// Adds what this process stored since the last settling to the usage file and, when the total
// passes `cap`, removes the least recently used entries. main calls it once at the end.
void settle_cache_usage(std::uint64_t cap = kCacheCapBytes);

// Removes the least recently used entries ("<key>.json", by modification time, which a hit
// renews) of `dir` until they take at most `target` bytes; returns the bytes kept.
std::uint64_t trim_cache_entries(const std::filesystem::path& dir, std::uint64_t target);

}  // namespace vesk
