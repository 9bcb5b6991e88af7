#pragma once

// Writes files that belong to the user (agent settings, instruction files, rules): the new
// text goes to an exclusive temporary in the same directory, is synced, then renamed over
// the file, so a crash leaves either the old file or the new one, never a mix. The file's
// mode (and owner, where allowed) is kept; a symbolic link is followed and stays a link.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// `new_file_mode` applies (less the umask) only when the file does not exist yet.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                   mode_t new_file_mode = 0644);

}  // namespace vesk
