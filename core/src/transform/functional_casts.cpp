/*
 * Finds each sized-type keyword used as a functional cast just after a "(", and writes "_" over
 * its first character in a blanked copy of the source. The copy is made only on the first match.
 * kSizedTypes is searched one word at a time, and is_cast_in_parentheses filters each hit.
 */
#include "transform/functional_casts.hpp"

#include <array>

#include "transform/macro_lines.hpp"

namespace vesk {
namespace {

constexpr std::array<std::string_view, 4> kSizedTypes = {"unsigned", "signed", "long", "short"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the keyword at [at, end) is a cast: "(" before it, a "(" right after it that opens
// no declarator ("unsigned (*f)(int)").
bool is_cast_in_parentheses(std::string_view source, std::size_t at, std::size_t end) {
  // The hit must start a word and be followed straight by "(", so "ulong(" and "longer(" are
  // passed over.
  if ((at > 0 && is_word_char(source[at - 1])) || end + 1 >= source.size() ||
      source[end] != '(') {
    return false;
  }
  const char inside = source[end + 1];
  // "(*", "(&" and "(^" open a declarator, and "()" is empty, so none of them is a cast.
  if (inside == '*' || inside == '&' || inside == '^' || inside == ')') return false;
  std::size_t before = at;
  while (before > 0 && (source[before - 1] == ' ' || source[before - 1] == '\t')) --before;
  // Only blanks may stand between the keyword and the "(" before it: "if (unsigned(id)" passes, "x
  // = unsigned(id)" does not.
  return before > 0 && source[before - 1] == '(';
}

}  // namespace

void read_sized_casts_as_calls(std::string_view source, std::optional<std::string>& blanked) {
  for (std::string_view type : kSizedTypes) {
    for (std::size_t at = source.find(type); at != std::string_view::npos;
         at = source.find(type, at + type.size())) {
      if (!is_cast_in_parentheses(source, at, at + type.size())) continue;
      if (!blanked) blanked.emplace(text_to_blank(source));
      (*blanked)[at] = '_';
    }
  }
}

}  // namespace vesk
