/*
 * Decides whether a word can go to a shell bare, and single-quotes it when it cannot.
 */
#include "util/shell_quote.hpp"

#include <algorithm>
#include <cctype>

namespace vesk {

bool plain_shell_char(unsigned char c) {
  return std::isalnum(c) || c >= 0x80 ||
         std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string shell_quoted(std::string_view word) {
  // An empty word falls through to quoting and becomes '', so it stays one argument.
  if (!word.empty() && std::ranges::all_of(word, [](char c) {
        return plain_shell_char(static_cast<unsigned char>(c));
      })) {
    return std::string(word);
  }
  std::string out = "'";
  for (char c : word) {
    // it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''"; else out += c;
  }
  out += '\'';
  return out;
}

}  // namespace vesk
