#include "tokens/piece_cuts.hpp"

#include <algorithm>

#include "tokens/char_class.hpp"

namespace vesk::tokens {
namespace {

// The first cut position at or after `from`, or the text's size.
std::size_t next_cut(std::string_view text, std::size_t from) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = bytes + text.size();
  for (std::size_t feed = text.find('\n', from == 0 ? 0 : from - 1);
       feed != std::string_view::npos && feed + 1 < text.size(); feed = text.find('\n', feed + 1)) {
    const CharClass next = classify_at(bytes + feed + 1, end).cls;
    if (next != CharClass::Space && next != CharClass::Newline) return feed + 1;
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

}  // namespace vesk::tokens
