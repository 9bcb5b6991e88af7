#pragma once

#include <string_view>

namespace vesk {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without Unicode white space at either end; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace vesk
