#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A line ends at "\n"; a "\r" before it belongs to the ending; a final empty piece
// after a trailing "\n" is no line. The views borrow from `text`.
std::vector<std::string_view> split_lines(std::string_view text);
std::size_t count_lines(std::string_view text);

inline bool ends_with_newline(std::string_view text) {
  return !text.empty() && text.back() == '\n';
}

// Joins kept lines with "\n" and appends one "\n" when the input text ended with one.
std::string join_lines(const std::vector<std::string_view>& lines, bool trailing_newline);

}  // namespace vesk
