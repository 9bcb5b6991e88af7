#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The text with every character mapped to its simple Unicode upper or lower case; bytes that
// are not UTF-8 are kept as they are.
std::string to_upper_text(std::string_view text);
std::string to_lower_text(std::string_view text);

}  // namespace vesk
