#pragma once

// Serialises `init` runs (install and uninstall) over one folder: each holds an exclusive
// lock on the folder itself from its first read to its last write, so concurrent runs end
// in one of their end states, never a mix. Locking the folder leaves no lock file behind.

#include <filesystem>

#include "runner/unique_fd.hpp"
#include "util/error.hpp"

namespace vesk {

// Blocks until the lock is held; released when the descriptor closes (or the process dies).
Result<UniqueFd> lock_folder(const std::filesystem::path& folder);

}  // namespace vesk
