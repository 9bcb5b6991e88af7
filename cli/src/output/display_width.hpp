#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// Terminal columns `text` takes: wide East Asian characters count 2, combining marks 0.
// Invalid UTF-8 bytes count 1 each.
std::size_t display_width(std::string_view text);

// `text` padded with blanks to `width` columns, on the right or on the left.
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);

// The first `max_chars` Unicode scalar values when `text` has more than `max_chars` + 3,
// followed by "..."; otherwise `text` whole. ("..." keeps the result within the limit.)
std::string shorten_chars(std::string_view text, std::size_t max_chars);

}  // namespace vesk
