#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

// The lexical pieces of C and C++ text that the scans before a parse step over.

// Where the line that starts at `start` ends, continuation lines ("\\\n") included: at its
// line feed, or the text's end.
std::size_t continued_line_end(std::string_view text, std::size_t start);

// Where the string or character literal whose quote is at `at` ends: after its closing quote,
// or at the line's end when it has none (an apostrophe in a "#error" text or a disabled
// branch).
std::size_t quoted_literal_end(std::string_view text, std::size_t at);

}  // namespace vesk
