#include "transform/keyword_led_names.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace vesk {
namespace {

// The words each scanner reads on with after a line break (their lists, letters only).
constexpr std::array<std::string_view, 9> kKotlinWords = {
    "else", "in", "instanceof", "get", "set", "constructor", "by", "as", "where"};
constexpr std::array<std::string_view, 2> kScriptWords = {"in", "instanceof"};

std::span<const std::string_view> continuing_words(Language language) {
  switch (language) {
    case Language::Kotlin: return kKotlinWords;
    case Language::JavaScript:
    case Language::TypeScript: return kScriptWords;
    default: return {};
  }
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A character a name goes on with that the scanners do not read as a letter.
bool goes_on_past_letters(char c) { return (c >= '0' && c <= '9') || c == '_' || c == '$'; }

}  // namespace

std::optional<std::string> rename_names_led_by_keywords(std::string_view text, Language language) {
  const std::span<const std::string_view> words = continuing_words(language);
  std::optional<std::string> renamed;
  if (words.empty()) return renamed;
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t at = line;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    std::size_t letters = at;
    while (letters < text.size() && is_letter(text[letters])) ++letters;
    // Only a name that goes on past its letters: the keyword itself stays what it is.
    if (letters < text.size() && goes_on_past_letters(text[letters])) {
      const std::string_view word = text.substr(at, letters - at);
      for (std::string_view keyword : words) {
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
