#pragma once

#include <cstdio>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// Writes the whole text to the stream, or returns the I/O error.
Result<void> write_all(std::FILE* stream, std::string_view text);

}  // namespace vesk
