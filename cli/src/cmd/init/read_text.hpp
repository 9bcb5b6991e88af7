#pragma once

// The one whole-file reader of init and agents: a failure (EISDIR, EIO) is an error, never
// an empty text.

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace vesk {

// Stops once the text passes `max_bytes`, so a file that grew while read stays bounded.
Result<std::string> read_text_file(const std::filesystem::path& path,
                                   std::uintmax_t max_bytes = 10485760);

}  // namespace vesk
