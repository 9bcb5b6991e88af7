/*
 * Finds Unicode white space in UTF-8 text and trims it from either end. white_space_length decodes
 * the one character at the front. trailing_white_space_length steps back over continuation bytes
 * to the last lead and then reuses it. The trim functions repeat these until a character is not
 * white space or the view is empty. Decoding assumes well-formed input and only checks that a
 * sequence does not run past the end.
 */
#include "util/white_space.hpp"

#include <cstdint>

namespace vesk {
namespace {

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  // Any other byte, a stray continuation byte included, is treated as a four-byte lead.
  return 4;
}

char32_t decode(const unsigned char* bytes, std::size_t length) {
  switch (length) {
    case 1: return bytes[0];
    case 2: return (bytes[0] & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
    case 3: return (bytes[0] & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
    default:
      return (bytes[0] & 0x07u) << 18 | (bytes[1] & 0x3Fu) << 12 | (bytes[2] & 0x3Fu) << 6 |
             (bytes[3] & 0x3Fu);
  }
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::size_t white_space_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t length = sequence_length(bytes[0]);
  // A sequence that would run past the end counts as no white space.
  if (length > text.size()) return 0;
  return is_white_space(decode(bytes, length)) ? length : 0;
}

std::size_t trailing_white_space_length(std::string_view text) {
  std::size_t start = text.size();
  // It steps back over at most three continuation bytes, because a character is at most four bytes
  // long.
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
         text.size() - start < 3) {
    --start;
  }
  // Text made only of continuation bytes has no lead to decode.
  if (start == 0) return 0;
  --start;
  std::size_t length = white_space_length(text.substr(start));
  // The character must reach exactly to the end: U+3000 (E3 80 80) gives 3.
  return length == text.size() - start ? length : 0;
}

// Empty text counts as all white space.
bool is_all_white_space(std::string_view text) { return trim_start_white_space(text).empty(); }

std::string_view trim_start_white_space(std::string_view text) {
  while (std::size_t length = white_space_length(text)) text.remove_prefix(length);
  return text;
}

std::string_view trim_end_white_space(std::string_view text) {
  while (std::size_t length = trailing_white_space_length(text)) text.remove_suffix(length);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  return trim_end_white_space(trim_start_white_space(text));
}

}  // namespace vesk
