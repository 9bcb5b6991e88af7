#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

// The lexical pieces of C and C++ text that the scans before a parse step over.

// A letter, digit or underscore: a character of a name or a number.
inline bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the name or number that starts at `at` ends.
inline std::size_t word_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_word_char(text[at])) ++at;
  return at;
}

// Where the line that starts at `start` ends, continuation lines ("\\\n") included: at its
// line feed, or the text's end.
std::size_t continued_line_end(std::string_view text, std::size_t start);

// Where the block comment that starts at `at` ("/*") ends: after its "*/", or at the text's end.
std::size_t block_comment_end(std::string_view text, std::size_t at);

// Where the string or character literal whose quote is at `at` ends: after its closing quote,
// or at the line's end when it has none (an apostrophe in a "#error" text or a disabled
// branch).
std::size_t quoted_literal_end(std::string_view text, std::size_t at);

// Where the literal whose quote is at `at` ends: a raw string ("R"x(...)x"") at its
// delimiter, any other as `quoted_literal_end` says.
std::size_t literal_end(std::string_view text, std::size_t at);

// Whether the apostrophe at `at` sits inside a number ("1'000'000") and opens no literal.
bool is_digit_separator(std::string_view text, std::size_t at);

enum class ConditionalDirective : std::uint8_t { Open, Alternative, Close, Other };

// What a directive line ("  # ifdef X") does to the conditionals: opens one ("#if", "#ifdef",
// "#ifndef"), starts another branch ("#elif", "#else", ...), closes one ("#endif"), or none.
ConditionalDirective conditional_directive(std::string_view line);

}  // namespace vesk
