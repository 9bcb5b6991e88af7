#pragma once

// Line and number helpers for parsers of tool output. split_lines (the engine's) gives every
// line as a list; LineCursor and each_line walk them without a list; trim_white_space (the engine's)
// trims Unicode white space.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "transform/lines.hpp"
#include "util/white_space.hpp"

namespace vesk {

// Walks a text line by line without copying: a line ends at "\n" and one "\r" before it is
// dropped with it; a final piece without "\n" is a line when it is not empty.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : rest_(text) {}

  // The next line, or false at the end of the text.
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      line = rest_;
      rest_ = {};
    } else {
      line = rest_.substr(0, end);
      rest_.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return true;
  }

 private:
  std::string_view rest_;
};

// The lines of a text as split_lines gives them, one at a time, for a range-for: a parser of
// a whole capture walks it without a list of every line.
class EachLine {
 public:
  struct End {};
  class Iterator {
   public:
    explicit Iterator(std::string_view text) : cursor_(text) { advance(); }
    std::string_view operator*() const { return line_; }
    Iterator& operator++() {
      advance();
      return *this;
    }
    bool operator==(End) const { return done_; }

   private:
    void advance() { done_ = !cursor_.next(line_); }
    LineCursor cursor_;
    std::string_view line_;
    bool done_ = false;
  };

  explicit EachLine(std::string_view text) : text_(text) {}
  Iterator begin() const { return Iterator(text_); }
  End end() const { return {}; }

 private:
  std::string_view text_;
};

inline EachLine each_line(std::string_view text) { return EachLine(text); }

// An unsigned decimal made only of ASCII digits; none when empty, not digits or too large.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view digits);
std::optional<std::uint32_t> parse_decimal_u32(std::string_view digits);

}  // namespace vesk
