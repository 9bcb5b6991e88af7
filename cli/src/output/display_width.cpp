/*
 * Measures and fits UTF-8 text for terminal columns with utf8proc: display_width sums each
 * character's column width, pad_right and pad_left add blanks up to a target width, and
 * shorten_chars cuts by character count. Each function walks the text through next_char, which
 * steps over an undecodable byte on its own.
 */
#include "output/display_width.hpp"

#include <utf8proc.h>

namespace vesk {
namespace {

// Decodes one character at `pos`; returns its length (1 for an invalid byte) and code point.
std::size_t next_char(std::string_view text, std::size_t pos, utf8proc_int32_t& code_point) {
  auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                 static_cast<utf8proc_ssize_t>(text.size() - pos), &code_point);
  // An invalid sequence gives a non-positive length; advancing by one byte keeps every caller's
  // loop moving, and -1 marks the byte.
  if (length <= 0) {
    code_point = -1;
    return 1;
  }
  return static_cast<std::size_t>(length);
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8proc_int32_t code_point = 0;
    pos += next_char(text, pos, code_point);
    width += code_point < 0 ? 1 : static_cast<std::size_t>(utf8proc_charwidth(code_point));
  }
  return width;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t used = display_width(text);
  // Text already as wide as `width`, or wider, comes back unchanged and is never cut.
  if (used < width) out.append(width - used, ' ');
  return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
  std::size_t used = display_width(text);
  std::string out(used < width ? width - used : 0, ' ');
  out += text;
  return out;
}

std::string shorten_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  std::size_t cut = text.size();
  for (std::size_t pos = 0; pos < text.size();) {
    // `cut` records the byte offset where character max_chars + 1 starts: for "abcdefg" with
    // max_chars 2, cut is 2, chars ends at 7, and the result is "ab...".
    if (chars == max_chars) cut = pos;
    utf8proc_int32_t code_point = 0;
    pos += next_char(text, pos, code_point);
    ++chars;
  }
  // Up to three extra characters are kept whole, since "..." would be no shorter: "abcde" with
  // max_chars 2 has 5 characters and stays as it is.
  if (chars <= max_chars + 3) return std::string(text);
  std::string out(text.substr(0, cut));
  out += "...";
  return out;
}

}  // namespace vesk
