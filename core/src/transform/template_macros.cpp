#include "transform/template_macros.hpp"

#include <algorithm>
#include <cstddef>

#include "transform/macro_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view kTemplate = "template";
// A parameter list longer than this is no template header (a word "template" in prose).
constexpr std::size_t kMaxListBytes = 4096;

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the word that ends at `end` is a macro's name: upper case, with an underscore.
bool macro_name_ends_at(std::string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && is_word_char(text[start - 1])) --start;
  const std::string_view name = text.substr(start, end - start);
  return name.find('_') != std::string_view::npos && is_macro_name_line(name);
}

// Where the ")" that closes the "(" at `open` is, or nothing within the list's bound.
std::optional<std::size_t> closing_parenthesis(std::string_view text, std::size_t open,
                                               std::size_t bound) {
  int depth = 0;
  for (std::size_t at = open; at < bound; ++at) {
    if (text[at] == '(') ++depth;
    if (text[at] == ')' && --depth == 0) return at;
    if (text[at] == ';' || text[at] == '{') return std::nullopt;
  }
  return std::nullopt;
}

// Blanks the macros' arguments in the parameter list that opens at `open` ("<").
void blank_in_list(std::string_view source, std::size_t open, std::optional<std::string>& blanked) {
  const std::size_t bound = std::min(source.size(), open + kMaxListBytes);
  int angles = 0;
  int parentheses = 0;
  for (std::size_t at = open; at < bound; ++at) {
    const char c = source[at];
    if (c == ';' || c == '{' || c == '}') return;
    if (c == '(') {
      if (parentheses == 0 && at > 0 && macro_name_ends_at(source, at)) {
        const std::optional<std::size_t> close = closing_parenthesis(source, at, bound);
        if (!close) return;
        if (!blanked) blanked.emplace(text_to_blank(source));
        for (std::size_t i = at + 1; i < *close; ++i) {
          if ((*blanked)[i] != '\n') (*blanked)[i] = ' ';
        }
        at = *close;
        continue;
      }
      ++parentheses;
    } else if (c == ')') {
      if (parentheses > 0) --parentheses;
    } else if (parentheses == 0 && c == '<') {
      ++angles;
    } else if (parentheses == 0 && c == '>' && --angles == 0) {
      return;
    }
  }
}

}  // namespace

void blank_template_macro_arguments(std::string_view source, std::optional<std::string>& blanked) {
  for (std::size_t at = source.find(kTemplate); at != std::string_view::npos;
       at = source.find(kTemplate, at + kTemplate.size())) {
    const std::size_t end = at + kTemplate.size();
    if ((at > 0 && is_word_char(source[at - 1])) || (end < source.size() && is_word_char(source[end]))) {
      continue;
    }
    std::size_t open = end;
    while (open < source.size() && (source[open] == ' ' || source[open] == '\t' || source[open] == '\n')) {
      ++open;
    }
    if (open < source.size() && source[open] == '<') blank_in_list(source, open, blanked);
  }
}

}  // namespace vesk
