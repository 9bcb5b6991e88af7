#pragma once

// The cl100k_base pre-tokenisation pattern, written out by hand:
//   (?i:'s|'t|'re|'ve|'m|'ll|'d) | [^\r\n\p{L}\p{N}]?\p{L}+ | \p{N}{1,3}
//   | ?[^\s\p{L}\p{N}]+[\r\n]* | \s*[\r\n]+ | \s+(?!\S) | \s+
// Alternatives are tried in order at each position (leftmost-first, as the backtracking
// engine does); every character matches one of them, so the pieces cover the text.

#include <cstddef>
#include <string_view>

#include "tokens/char_class.hpp"

namespace vesk::tokens {

namespace detail {

inline bool is_ascii_ci(unsigned char c, char lower) { return (c | 0x20) == lower; }

// Length of the contraction at p (p[0] == '\''), or 0. "s" also matches U+017F LONG S under
// Unicode case folding.
inline std::size_t contraction_length(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p) - 1;
  if (left == 0) return 0;
  const unsigned char a = p[1];
  if (is_ascii_ci(a, 's') || is_ascii_ci(a, 't') || is_ascii_ci(a, 'm') || is_ascii_ci(a, 'd')) {
    return 2;
  }
  if (a == 0xC5 && left >= 2 && p[2] == 0xBF) return 3;
  if (left >= 2) {
    const unsigned char b = p[2];
    if ((is_ascii_ci(a, 'r') || is_ascii_ci(a, 'v')) && is_ascii_ci(b, 'e')) return 3;
    if (is_ascii_ci(a, 'l') && is_ascii_ci(b, 'l')) return 3;
  }
  return 0;
}

inline const unsigned char* skip_class(const unsigned char* p, const unsigned char* end,
                                       CharClass cls) {
  while (p < end) {
    const ClassifiedChar c = classify_at(p, end);
    if (c.cls != cls) break;
    p += c.length;
  }
  return p;
}

inline const unsigned char* skip_newlines(const unsigned char* p, const unsigned char* end) {
  while (p < end && (*p == '\r' || *p == '\n')) ++p;
  return p;
}

// \s*[\r\n]+ | \s+(?!\S) | \s+ at p, where p starts a whitespace character.
inline const unsigned char* whitespace_piece_end(const unsigned char* p, const unsigned char* end) {
  const unsigned char* after_last_newline = nullptr;
  const unsigned char* last_start = p;
  std::size_t chars = 0;
  const unsigned char* q = p;
  while (q < end) {
    const ClassifiedChar c = classify_at(q, end);
    if (c.cls != CharClass::Newline && c.cls != CharClass::Space) break;
    last_start = q;
    q += c.length;
    ++chars;
    if (c.cls == CharClass::Newline) after_last_newline = q;
  }
  if (after_last_newline) return after_last_newline;  // \s*[\r\n]+
  if (q == end || chars == 1) return q;                // \s+(?!\S) at the end, or \s+
  return last_start;                                   // \s+(?!\S): leave the last one
}

}  // namespace detail

// Calls on_piece(std::string_view) for each piece of text, in order.
template <class OnPiece>
void for_each_piece(std::string_view text, OnPiece&& on_piece) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const unsigned char* p = begin;
  while (p < end) {
    const ClassifiedChar first = classify_at(p, end);
    const unsigned char* next = p + first.length;
    const unsigned char* q = nullptr;
    if (*p == '\'') {
      if (const std::size_t n = detail::contraction_length(p, end)) q = p + n;
    }
    if (!q) {
      switch (first.cls) {
        case CharClass::Letter:
          q = detail::skip_class(next, end, CharClass::Letter);
          break;
        case CharClass::Number: {
          q = next;
          for (int i = 1; i < 3 && q < end; ++i) {
            const ClassifiedChar c = classify_at(q, end);
            if (c.cls != CharClass::Number) break;
            q += c.length;
          }
          break;
        }
        case CharClass::Other:
        case CharClass::Space: {
          const CharClass after =
              next < end ? classify_at(next, end).cls : CharClass::Newline;  // Newline: "no letter"
          if (next < end && after == CharClass::Letter) {
            q = detail::skip_class(next, end, CharClass::Letter);
          } else if (first.cls == CharClass::Other) {
            q = detail::skip_newlines(detail::skip_class(next, end, CharClass::Other), end);
          } else if (*p == ' ' && next < end && after == CharClass::Other) {
            q = detail::skip_newlines(detail::skip_class(next, end, CharClass::Other), end);
          } else {
            q = detail::whitespace_piece_end(p, end);
          }
          break;
        }
        case CharClass::Newline:
          q = detail::whitespace_piece_end(p, end);
          break;
      }
    }
    on_piece(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p)));
    p = q;
  }
}

}  // namespace vesk::tokens
