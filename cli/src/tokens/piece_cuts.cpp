#include "tokens/piece_cuts.hpp"

#include <algorithm>

#include "tokens/char_class.hpp"

namespace vesk::tokens {
namespace {

// Whether a cut may go between a character of class `before` and the character `after` that
// starts with byte `first`.
bool is_cut(CharClass before, CharClass after, unsigned char first) {
  switch (before) {
    case CharClass::Letter:
      return after != CharClass::Letter && first != '|' && first != '_';
    case CharClass::Number:
      return after != CharClass::Number;
    case CharClass::Other:
      return after == CharClass::Number || after == CharClass::Space;
    case CharClass::Newline:
      return after != CharClass::Space && after != CharClass::Newline;
    case CharClass::Space:
      return false;
  }
  return false;
}

// The first cut position at or after `from` (and after the first byte), or the text's size.
std::size_t next_cut(std::string_view text, std::size_t from) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = bytes + text.size();
  // Characters are read forward from a byte that is no UTF-8 continuation byte: a malformed
  // sequence never takes one in, so it starts a character of the pre-split too.
  const unsigned char* p = bytes + (from == 0 ? 0 : from - 1);
  while (p < end && (*p & 0xC0) == 0x80) ++p;
  if (p >= end) return text.size();
  ClassifiedChar c = classify_at(p, end);
  CharClass before = c.cls;
  for (p += c.length; p < end; p += c.length) {
    c = classify_at(p, end);
    if (is_cut(before, c.cls, *p)) return static_cast<std::size_t>(p - bytes);
    before = c.cls;
  }
  return text.size();
}

}  // namespace

std::vector<std::string_view> cut_between_pieces(std::string_view text, std::size_t min_length) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cut = next_cut(text, start + std::max<std::size_t>(min_length, 1));
    parts.push_back(text.substr(start, cut - start));
    start = cut;
  }
  return parts;
}

bool joins_at_a_cut(std::string_view left, std::string_view right) {
  if (left.empty() || right.empty()) return true;
  const auto* const first = reinterpret_cast<const unsigned char*>(right.data());
  if ((*first & 0xC0) == 0x80) return false;
  const auto* const end = reinterpret_cast<const unsigned char*>(left.data() + left.size());
  // The last character of `left` starts at its last byte that is no continuation byte, and
  // must end where `left` does.
  const auto* last = end - 1;
  while (last > reinterpret_cast<const unsigned char*>(left.data()) && (*last & 0xC0) == 0x80 && end - last < 4) --last;
  const ClassifiedChar before = classify_at(last, end);
  if (last + before.length != end) return false;
  const ClassifiedChar after = classify_at(first, first + right.size());
  return is_cut(before.cls, after.cls, *first);
}

}  // namespace vesk::tokens
