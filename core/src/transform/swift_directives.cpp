/*
 * Blanks Swift conditional compilation lines in a copy of the text, made only at the first
 * directive found. Each line is checked after its leading spaces and tabs.
 */
#include "transform/swift_directives.hpp"

#include <array>
#include <cstddef>

namespace vesk {
namespace {

constexpr std::array<std::string_view, 4> kDirectives = {"#if", "#elseif", "#else", "#endif"};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_directive(std::string_view line) {
  for (std::string_view directive : kDirectives) {
    if (line.starts_with(directive) &&
        (line.size() == directive.size() || !is_name_char(line[directive.size()]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> blank_conditional_directives(std::string_view text) {
  std::optional<std::string> blanked;
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t at = line;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) feed = text.size();
    if (is_directive(text.substr(at, feed - at))) {
      if (!blanked) blanked.emplace(text);
      for (std::size_t i = at; i < feed; ++i) {
        // Carriage returns stay, so CRLF line ends are kept; the "\n" at feed lies outside the
        // range.
        if ((*blanked)[i] != '\r') (*blanked)[i] = ' ';
      }
    }
    line = feed + 1;
  }
  return blanked;
}

}  // namespace vesk
