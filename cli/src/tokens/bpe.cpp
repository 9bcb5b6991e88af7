#include "tokens/bpe.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <queue>
#include <vector>

#include "tokens/vocabulary.hpp"

namespace vesk::tokens {
namespace {

using vocab::kNoRank;
using vocab::rank_of;

// Below this many bytes the plain merge (scan for the lowest rank, merge, repeat) is fastest.
constexpr std::size_t kShortPiece = 64;

// Repeatedly merges the adjacent pair of lowest rank, the leftmost on ties, until no adjacent
// pair is a token; returns how many parts remain.
std::uint64_t count_short(const char* piece, std::size_t len) {
  std::array<std::uint32_t, kShortPiece + 1> start{};
  std::array<std::uint32_t, kShortPiece + 1> rank{};  // rank[i]: parts i and i + 1 joined
  for (std::size_t i = 0; i <= len; ++i) start[i] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i + 1 < len; ++i) rank[i] = rank_of(piece + i, 2);
  rank[len - 1] = kNoRank;
  std::size_t parts = len;
  const auto joined_rank = [&](std::size_t i) {
    return i + 2 <= parts ? rank_of(piece + start[i], start[i + 2] - start[i]) : kNoRank;
  };
  while (parts > 1) {
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < parts; ++i) {
      if (rank[i] < rank[best]) best = i;
    }
    if (rank[best] == kNoRank) break;
    for (std::size_t i = best + 1; i < parts; ++i) {
      start[i] = start[i + 1];
      rank[i] = rank[i + 1];
    }
    --parts;
    start[parts] = static_cast<std::uint32_t>(len);
    rank[best] = joined_rank(best);
    if (best > 0) rank[best - 1] = joined_rank(best - 1);
  }
  return parts;
}

// The same merge order for long pieces, near-linear: a doubly linked list of parts and a
// min-heap of (rank, start) keys, with stale keys skipped when popped.
std::uint64_t count_long(const char* piece, std::size_t len) {
  const auto n = static_cast<std::uint32_t>(len);
  std::vector<std::uint32_t> next(len), prev(len), rank(len);
  std::vector<std::uint64_t> keys;
  keys.reserve(len);
  const auto key = [](std::uint32_t r, std::uint32_t at) {
    return (std::uint64_t{r} << 32) | at;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i == 0 ? n : i - 1;
    rank[i] = i + 1 < n ? rank_of(piece + i, 2) : kNoRank;
    if (rank[i] != kNoRank) keys.push_back(key(rank[i], i));
  }
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap(
      std::greater<>{}, std::move(keys));
  const auto rank_to_next_but_one = [&](std::uint32_t at) {
    const std::uint32_t after = next[at];
    if (after >= n) return kNoRank;
    return rank_of(piece + at, next[after] - at);
  };
  std::uint64_t parts = len;
  while (!heap.empty()) {
    const std::uint64_t top = heap.top();
    heap.pop();
    const auto at = static_cast<std::uint32_t>(top);
    const auto r = static_cast<std::uint32_t>(top >> 32);
    if (rank[at] != r) continue;  // stale: the part has merged or changed since
    const std::uint32_t gone = next[at];
    next[at] = next[gone];
    if (next[gone] < n) prev[next[gone]] = at;
    rank[gone] = kNoRank;
    --parts;
    rank[at] = rank_to_next_but_one(at);
    if (rank[at] != kNoRank) heap.push(key(rank[at], at));
    if (const std::uint32_t before = prev[at]; before < n) {
      rank[before] = rank_to_next_but_one(before);
      if (rank[before] != kNoRank) heap.push(key(rank[before], before));
    }
  }
  return parts;
}

}  // namespace

std::uint64_t count_piece(std::string_view piece) {
  if (rank_of(piece.data(), piece.size()) != kNoRank) return 1;
  if (piece.size() <= kShortPiece) return count_short(piece.data(), piece.size());
  return count_long(piece.data(), piece.size());
}

}  // namespace vesk::tokens
