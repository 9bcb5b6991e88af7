#pragma once

#include <filesystem>

#include "util/error.hpp"

namespace vesk {

// The platform cache directory ("XDG_CACHE_HOME", else "~/.cache") joined with "vesk",
// created with permission bits 0700 when missing.
Result<std::filesystem::path> cache_dir();

}  // namespace vesk
