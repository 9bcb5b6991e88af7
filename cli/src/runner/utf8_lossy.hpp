#pragma once

#include <string>

namespace vesk {

// Bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string bytes);

}  // namespace vesk
