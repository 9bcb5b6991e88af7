/*
 * Gives each code point the class that the pre-tokenisation pattern splits on. ASCII comes from
 * the header's table and White_Space from a fixed list. Everything else uses utf8proc's general
 * category, except that code points it calls unassigned are looked up in two sorted range tables.
 * classify_multibyte decodes one UTF-8 sequence and classifies its code point.
 */
#include "tokens/char_class.hpp"

#include <algorithm>
#include <utility>

#include <utf8proc.h>

namespace vesk::tokens {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Letters and numbers assigned in Unicode 15.1 and 16.0. libutf8proc here knows Unicode 15.0
// and reports them unassigned, while tiktoken's regex engine (regex-syntax 0.8.5) already uses
// the Unicode 16.0 categories; the oracle test compares every code point.
constexpr Range kLaterLetters[] = {
    {0x1C89, 0x1C8A},   {0xA7CB, 0xA7CD},   {0xA7DA, 0xA7DC},   {0x105C0, 0x105F3},
    {0x10D4A, 0x10D65}, {0x10D6F, 0x10D85}, {0x10EC2, 0x10EC4}, {0x11380, 0x11389},
    {0x1138B, 0x1138B}, {0x1138E, 0x1138E}, {0x11390, 0x113B5}, {0x113B7, 0x113B7},
    {0x113D1, 0x113D1}, {0x113D3, 0x113D3}, {0x11BC0, 0x11BE0}, {0x13460, 0x143FA},
    {0x16100, 0x1611D}, {0x16D40, 0x16D6C}, {0x18CFF, 0x18CFF}, {0x1E5D0, 0x1E5ED},
    {0x1E5F0, 0x1E5F0}, {0x2EBF0, 0x2EE5D},
};
constexpr Range kLaterNumbers[] = {
    {0x10D40, 0x10D49}, {0x116D0, 0x116E3}, {0x11BF0, 0x11BF9}, {0x16130, 0x16139},
    {0x16D70, 0x16D79}, {0x1CCF0, 0x1CCF9}, {0x1E5F1, 0x1E5FA},
};

// The ranges must be sorted by start and must not overlap. For 0x11390 in kLaterLetters,
// upper_bound lands on {0x113B7, 0x113B7}, the entry before it is {0x11390, 0x113B5}, and 0x11390
// <= 0x113B5 gives true.
template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t cp) {
  const auto* it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                    [](char32_t value, const Range& r) { return value < r.first; });
  // A cp below the first range's start makes upper_bound return begin, so it is in no range.
  return it != std::begin(ranges) && cp <= std::prev(it)->second;
}

// The White_Space property (regex \s in Unicode mode). U+180E left it in Unicode 6.3.
bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

CharClass classify_code_point(char32_t cp) {
  if (cp < 0x80) return kAsciiClasses[cp];
  // This test runs before the category one, so U+0085 and U+2028, which are not in a space
  // category, still come out as Space.
  if (is_white_space(cp)) return CharClass::Space;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
      return CharClass::Letter;
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return CharClass::Number;
    // The later tables are read only for unassigned code points, so a library that already knows
    // those categories gives the same classes.
    case UTF8PROC_CATEGORY_CN:
      if (in_ranges(kLaterLetters, cp)) return CharClass::Letter;
      if (in_ranges(kLaterNumbers, cp)) return CharClass::Number;
      return CharClass::Other;
    default:
      return CharClass::Other;
  }
}

ClassifiedChar classify_multibyte(const unsigned char* p, const unsigned char* end) {
  utf8proc_int32_t cp = -1;
  const utf8proc_ssize_t n = utf8proc_iterate(p, end - p, &cp);
  // A failed decode reports length 1, so the caller steps one byte and reads on from the next.
  if (n <= 0 || cp < 0) return {CharClass::Other, 1};
  return {classify_code_point(static_cast<char32_t>(cp)), static_cast<std::uint8_t>(n)};
}

}  // namespace vesk::tokens
