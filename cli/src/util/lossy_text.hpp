#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view bytes);

}  // namespace vesk
