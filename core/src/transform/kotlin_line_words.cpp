#include "transform/kotlin_line_words.hpp"

#include <array>
#include <cstddef>

namespace vesk {
namespace {

// The words the scanner reads on after a line break (its list, letters only).
constexpr std::array<std::string_view, 9> kContinuingWords = {
    "else", "in", "instanceof", "get", "set", "constructor", "by", "as", "where"};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit_or_underscore(char c) { return (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::optional<std::string> rename_names_led_by_keywords(std::string_view text) {
  std::optional<std::string> renamed;
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t at = line;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    std::size_t letters = at;
    while (letters < text.size() && is_letter(text[letters])) ++letters;
    // Only a name that goes on past its letters: the keyword itself stays what it is.
    if (letters < text.size() && is_digit_or_underscore(text[letters])) {
      const std::string_view word = text.substr(at, letters - at);
      for (std::string_view keyword : kContinuingWords) {
        if (word != keyword) continue;
        if (!renamed) renamed.emplace(text);
        (*renamed)[at] = 'x';
        break;
      }
    }
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) break;
    line = feed + 1;
  }
  return renamed;
}

}  // namespace vesk
