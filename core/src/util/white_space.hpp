#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

// Unicode White_Space (U+180E is not one). All texts here are valid UTF-8.
bool is_white_space(char32_t c);

// Length of the white-space character at the start of `text`, or 0.
std::size_t white_space_length(std::string_view text);
// Length of the white-space character that ends `text`, or 0.
std::size_t trailing_white_space_length(std::string_view text);

bool is_all_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);
std::string_view trim_white_space(std::string_view text);

}  // namespace vesk
