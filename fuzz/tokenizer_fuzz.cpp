// The byte-pair merge against a slow, obviously correct reference merge on short pieces,
// whole-text counting on any bytes (no crash, no hang), and the text cut at every place where
// counting may cut it, or where two texts are said to meet at a cut, counting as the whole does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/bpe.hpp"
#include "tokens/piece_cuts.hpp"
#include "tokens/tokenizer.hpp"
#include "tokens/vocabulary.hpp"

namespace {

// Repeatedly merges the adjacent pair whose concatenation has the lowest rank.
std::uint64_t reference_count(std::string_view piece) {
  std::vector<std::string> parts;
  for (char c : piece) parts.emplace_back(1, c);
  for (;;) {
    std::uint32_t best_rank = std::numeric_limits<std::uint32_t>::max();
    std::size_t best = parts.size();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::string joined = parts[i] + parts[i + 1];
      std::uint32_t rank = vesk::vocab::rank_of(joined.data(), joined.size());
      if (rank != vesk::vocab::kNoRank && rank < best_rank) {
        best_rank = rank;
        best = i;
      }
    }
    if (best == parts.size()) return parts.size();
    parts[best] += parts[best + 1];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint64_t whole = vesk::count_tokens(text);
  std::uint64_t cut = 0;
  for (std::string_view part : vesk::tokens::cut_between_pieces(text, 1)) {
    cut += vesk::tokenizer().count(part);
  }
  if (cut != whole) std::abort();
  // Wherever two parts are said to meet at a cut, they count as the whole does.
  if (size <= 256) {
    for (std::size_t at = 1; at < size; ++at) {
      if (!vesk::tokens::joins_at_a_cut(text.substr(0, at), text.substr(at))) continue;
      if (vesk::tokenizer().count(text.substr(0, at)) + vesk::tokenizer().count(text.substr(at)) != whole) std::abort();
    }
  }
  if (size > 0 && size <= 96 && vesk::tokens::count_piece(text) != reference_count(text)) {
    std::abort();
  }
  return 0;
}
