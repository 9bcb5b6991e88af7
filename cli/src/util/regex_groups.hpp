#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include <re2/re2.h>

namespace vesk {

// The capture groups of the first match of `re` in `text` (a search: anchors belong in the
// pattern). A group that took no part in the match is none. `N` is the number of groups.
template <std::size_t N>
std::optional<std::array<std::optional<std::string_view>, N>> search_groups(const RE2& re,
                                                                            std::string_view text) {
  std::array<re2::StringPiece, N + 1> pieces;
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                pieces.data(), static_cast<int>(pieces.size()))) {
    return std::nullopt;
  }
  std::array<std::optional<std::string_view>, N> groups;
  for (std::size_t i = 0; i < N; ++i) {
    const re2::StringPiece& piece = pieces[i + 1];
    if (piece.data() != nullptr) groups[i] = std::string_view(piece.data(), piece.size());
  }
  return groups;
}

}  // namespace vesk
