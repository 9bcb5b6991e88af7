#pragma once

// Character classes of the cl100k_base pre-tokenisation pattern: \p{L}, \p{N}, \r and \n,
// the other White_Space characters, and everything else.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::tokens {

enum class CharClass : std::uint8_t { Letter, Number, Newline, Space, Other };

struct ClassifiedChar {
  CharClass cls;
  std::uint8_t length;  // bytes of UTF-8; an invalid byte counts as one Other character
};

CharClass classify_code_point(char32_t cp);

// The non-ASCII case of classify_at.
ClassifiedChar classify_multibyte(const unsigned char* p, const unsigned char* end);

inline constexpr std::array<CharClass, 128> kAsciiClasses = [] {
  std::array<CharClass, 128> table{};
  for (int c = 0; c < 128; ++c) {
    CharClass cls = CharClass::Other;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) cls = CharClass::Letter;
    else if (c >= '0' && c <= '9') cls = CharClass::Number;
    else if (c == '\r' || c == '\n') cls = CharClass::Newline;
    else if (c == ' ' || (c >= '\t' && c <= '\f')) cls = CharClass::Space;
    table[static_cast<std::size_t>(c)] = cls;
  }
  return table;
}();

// The class and length of the character at p (p < end).
inline ClassifiedChar classify_at(const unsigned char* p, const unsigned char* end) {
  if (*p < 0x80) return {kAsciiClasses[*p], 1};
  return classify_multibyte(p, end);
}

}  // namespace vesk::tokens
