#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "transform/core_error.hpp"

namespace vesk {

// Where `bytes` first fails to be UTF-8 (the rules of RFC 3629: no surrogates, no overlong forms).
std::optional<Utf8Failure> find_utf8_failure(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return !find_utf8_failure(bytes); }

// True when `offset` is 0, the end, or the first byte of a character.
inline bool is_char_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
inline std::string_view cut_on_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && !is_char_boundary(text, end)) --end;
  return text.substr(0, end);
}

// The length of `bytes` without a character cut short at its end: a piece of a stream holds
// back the lead of a character whose other bytes are still to come.
inline std::size_t whole_characters(std::string_view bytes) {
  std::size_t at = bytes.size();
  while (at > 0 && bytes.size() - at < 3 && (static_cast<unsigned char>(bytes[at - 1]) & 0xC0) == 0x80) --at;
  if (at == 0) return bytes.size();
  auto lead = static_cast<unsigned char>(bytes[at - 1]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return length > bytes.size() - (at - 1) ? at - 1 : bytes.size();
}

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view bytes);

// The same with the number of bytes replaced, for a reader that says how many.
struct LossyText {
  std::string text;
  std::size_t replaced_bytes = 0;
};
LossyText to_lossy_utf8_counted(std::string_view bytes);
LossyText to_lossy_utf8_counted(std::string&& bytes);
// The same, without a copy when the bytes are already valid.
std::string to_lossy_utf8(std::string&& bytes);

// The UTF-8 encoding of one scalar value.
std::string encode_utf8(char32_t code_point);

}  // namespace vesk
