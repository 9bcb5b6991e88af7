#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <tree_sitter/api.h>

namespace vesk {

// The row a scan of a text has reached and where that row starts, kept as the scan moves on,
// so that any offset it meets has its point.
class TextRows {
 public:
  TextRows(std::string_view text, std::uint32_t row, std::size_t line_start)
      : text_(text), row_(row), line_start_(line_start) {}

  // The line feed at `feed` was read.
  void new_line(std::size_t feed) {
    ++row_;
    line_start_ = feed + 1;
  }

  // Moves from `from` to `to`, counting the line feeds on the way.
  std::size_t skip(std::size_t from, std::size_t to) {
    while (from < to) {
      const void* feed = std::memchr(text_.data() + from, '\n', to - from);
      if (feed == nullptr) break;
      from = static_cast<std::size_t>(static_cast<const char*>(feed) - text_.data());
      new_line(from);
      ++from;
    }
    return to;
  }

  // `at` lies on the row reached.
  TSPoint point_at(std::size_t at) const {
    return {row_, static_cast<std::uint32_t>(at - line_start_)};
  }

  std::uint32_t row() const { return row_; }
  std::size_t line_start() const { return line_start_; }

 private:
  std::string_view text_;
  std::uint32_t row_;
  std::size_t line_start_;
};

}  // namespace vesk
