#pragma once

// Files that belong to the user (agent settings, hook scripts, instruction files, rules) are
// reached from a trusted root (the home directory, the project) one component at a time,
// never through a symbolic link, so a link planted in a cloned project cannot steer a read
// or a write to another file. Only regular files are read, replaced or removed: a FIFO would
// block, a device or socket is not ours. Writes go to an exclusive temporary in the same
// directory, are synced, then renamed over the file, so a crash leaves the old file or the
// new one, never a mix; the file's mode (and owner, where allowed) is kept.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vesk {

// A file below a root the user chose; `relative` is never absolute and holds no "..".
struct ConfinedPath {
  std::filesystem::path root;
  std::filesystem::path relative;

  std::filesystem::path full() const { return root / relative; }
};

// Places `path` below `root` when it lies there, else below its own parent directory (so
// only the file itself is checked).
ConfinedPath confine(const std::filesystem::path& path, const std::filesystem::path& root);

// The file's bytes; std::nullopt when it (or a folder above it) does not exist. A symbolic
// link, a file that is not regular, or one larger than `max_bytes` is an error.
Result<std::optional<std::string>> read_confined(const ConfinedPath& file,
                                                 std::uintmax_t max_bytes = 10485760);

// Whether the entry exists at all (a link or a FIFO counts).
bool confined_entry_exists(const ConfinedPath& file);

// The permission bits of a regular file; none when it is missing or not a regular file.
std::optional<mode_t> confined_file_mode(const ConfinedPath& file);

// Creates the missing folders above the file with `dir_mode` (less the umask, then set
// exactly), appending each one created to `created`, outermost first.
Result<void> make_confined_parents(const ConfinedPath& file, mode_t dir_mode,
                                   std::vector<std::filesystem::path>* created = nullptr);

// Replaces (or creates) the file with `text`. Refuses anything but a regular file this
// process may write. `new_file_mode` applies (less the umask) only to a new file; `mode`, when
// given, is set exactly in either case.
Result<void> write_confined_atomically(const ConfinedPath& file, std::string_view text,
                                       mode_t new_file_mode = 0644,
                                       std::optional<mode_t> mode = std::nullopt);

// Removes a regular file; a missing one is no error; anything else is refused.
Result<void> remove_confined(const ConfinedPath& file);

// Removes the folder when it is empty; otherwise (or when it is missing) does nothing.
void remove_confined_dir_if_empty(const ConfinedPath& dir);

// The file at `path` checked only for itself: the parent folder is taken as given.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                   mode_t new_file_mode = 0644);

}  // namespace vesk
