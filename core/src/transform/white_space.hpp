#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

// Length of the Unicode White_Space character at the start of `text`, or 0.
std::size_t white_space_length(std::string_view text);
// Length of the Unicode White_Space character that ends `text`, or 0.
std::size_t trailing_white_space_length(std::string_view text);

bool is_all_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

}  // namespace vesk
