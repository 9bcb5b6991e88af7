#include "tokens/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include <fmt/format.h>

#include "util/pages_ahead.hpp"
#include "util/thread_pool.hpp"
#include "tokens/bpe.hpp"
#include "tokens/count_memo.hpp"
#include "tokens/piece_cuts.hpp"
#include "tokens/pre_split.hpp"
#include "tokens/vocabulary.hpp"

namespace vesk {
namespace {

constexpr std::array<std::string_view, 5> kSpecialTokens = {
    "<|endoftext|>", "<|fim_prefix|>", "<|fim_middle|>", "<|fim_suffix|>", "<|endofprompt|>"};

// Length of the special-token text at the start of text, or 0.
std::size_t special_token_at(std::string_view text) {
  for (std::string_view special : kSpecialTokens) {
    if (text.starts_with(special)) return special.size();
  }
  return 0;
}

constexpr std::size_t kMinPartBytes = std::size_t{256} << 10;
constexpr std::size_t kRememberedFrom = std::size_t{1} << 10;

// One part of a large text, from the memo when the same bytes were counted before.
std::uint64_t count_part(std::string_view part) {
  const std::uint64_t hash = tokens::content_hash(part);
  if (const auto known = tokens::remembered_count(hash, part.size())) return *known;
  const std::uint64_t count = tokenizer().count(part);
  tokens::remember_count(hash, part.size(), count);
  return count;
}

// One for each special-token text plus count_ordinary_part of the text around them.
template <class CountPart>
std::uint64_t count_between_specials(std::string_view text, CountPart&& count_ordinary_part) {
  std::uint64_t total = 0;
  std::size_t from = 0;
  for (std::size_t at = text.find("<|"); at != std::string_view::npos; at = text.find("<|", at + 1)) {
    const std::size_t length = special_token_at(text.substr(at));
    if (length == 0) continue;
    total += count_ordinary_part(text.substr(from, at - from)) + 1;
    from = at + length;
    at = from - 1;
  }
  return total + count_ordinary_part(text.substr(from));
}

}  // namespace

Tokenizer::Tokenizer() {
  // The table is generated and compiled in; a failed lookup of its first token means a broken build.
  if (vocab::rank_of("!", 1) != 0) {
    fmt::print(stderr, "Failed to initialize cl100k_base tokenizer: embedded vocabulary is corrupt\n");
    std::abort();
  }
}

std::uint64_t Tokenizer::count_ordinary(std::string_view text) const {
  std::uint64_t total = 0;
  tokens::for_each_piece(text, [&total](std::string_view piece) { total += tokens::count_piece(piece); });
  return total;
}

std::uint64_t Tokenizer::count(std::string_view text) const {
  return count_between_specials(text, [this](std::string_view part) { return count_ordinary(part); });
}

const Tokenizer& tokenizer() {
  static const Tokenizer instance;
  return instance;
}

void map_vocabulary_ahead() noexcept {
  map_read_only_ahead(vocab::kSlots, sizeof vocab::kSlots);
  map_read_only_ahead(vocab::kTailOffsets, sizeof vocab::kTailOffsets);
}

void map_count_tables_ahead() noexcept {
  map_vocabulary_ahead();
  map_later_zeroed_tables_ahead();
}

void touch_count_tables() noexcept {
  touch_read_only(vocab::kSlots, sizeof vocab::kSlots);
  touch_read_only(vocab::kTailOffsets, sizeof vocab::kTailOffsets);
}

std::uint64_t count_tokens(std::string_view text) {
  // Below a few hundred KiB a thread costs more than it saves. A text of some size is
  // remembered: the per-file guardrail, the whole-output guardrail and the analytics record
  // count the same texts, and a few KiB already cost more to count than to look up.
  if (text.size() < kRememberedFrom) return tokenizer().count(text);
  if (text.size() < 2 * kMinPartBytes) return count_part(text);
  const std::size_t workers = default_worker_count();
  if (workers < 2) return count_part(text);
  // A few parts a worker: on a busy machine a worker that falls behind holds up less.
  constexpr std::size_t kPartsPerWorker = 4;
  const std::vector<std::string_view> parts = tokens::cut_between_pieces(
      text, std::max(kMinPartBytes, text.size() / (kPartsPerWorker * workers) + 1));
  if (parts.size() < 2) return count_part(text);
  std::vector<std::uint64_t> counts(parts.size());
  auto ran = run_on_workers(std::min(workers, parts.size()), parts.size(),
                            [&](std::size_t i) { counts[i] = count_part(parts[i]); });
  if (!ran) {
    for (std::size_t i = 0; i < parts.size(); ++i) counts[i] = count_part(parts[i]);
  }
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

std::uint64_t count_tokens_sharing_tail(std::string_view text, std::string_view other) {
  // Counted whole, a text is not remembered as one part: nothing to gain.
  if (text.size() < kRememberedFrom || text.size() >= 2 * kMinPartBytes) return count_tokens(text);
  const auto [text_end, other_end] = std::mismatch(text.rbegin(), text.rend(), other.rbegin(), other.rend());
  const auto tail = static_cast<std::size_t>(text_end - text.rbegin());
  if (tail < kRememberedFrom) return count_tokens(text);
  // The first line end inside the shared end after which both texts may be cut.
  std::size_t cut = std::string_view::npos;
  std::size_t other_cut = 0;
  for (std::size_t at = text.find('\n', text.size() - tail); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('\n', at + 1)) {
    const std::size_t in_other = other.size() - (text.size() - (at + 1));
    if (tokens::joins_at_a_cut(text.substr(0, at + 1), text.substr(at + 1)) &&
        tokens::joins_at_a_cut(other.substr(0, in_other), other.substr(in_other))) {
      cut = at + 1;
      other_cut = in_other;
      break;
    }
  }
  if (cut == std::string_view::npos) return count_tokens(text);
  const std::uint64_t count =
      count_tokens(text.substr(0, cut)) + count_tokens(other) - count_tokens(other.substr(0, other_cut));
  tokens::remember_count(tokens::content_hash(text), text.size(), count);
  return count;
}

std::uint64_t min_token_count(std::string_view text) {
  return count_between_specials(text, [](std::string_view part) {
    std::uint64_t pieces = 0;
    tokens::for_each_piece(part, [&pieces](std::string_view) { ++pieces; });
    return pieces;
  });
}

TokenPair count_token_pair(std::string_view original, std::string_view output) {
  const std::uint64_t original_count = count_tokens(original);
  // A full view is the input itself: count it once.
  if (output == original) return {original_count, original_count};
  return {original_count, count_tokens(output)};
}

}  // namespace vesk
