#include "tokens/bpe.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/mman.h>

#include "tokens/piece_cache.hpp"
#include "tokens/vocabulary.hpp"

namespace vesk::tokens {
namespace {

using vocab::kNoRank;
using vocab::rank_of;

// Two-byte strings, the most looked up, come from their own table.
std::uint32_t rank_of_part(const char* p, std::size_t len) {
  return len == 2 ? vocab::pair_rank(p) : rank_of(p, len);
}

// Below this many bytes the plain merge (scan for the lowest rank, merge, repeat) is fastest.
constexpr std::size_t kShortPiece = 64;

// Repeatedly merges the adjacent pair of lowest rank, the leftmost on ties, until no adjacent
// pair is a token; returns how many parts remain.
std::uint64_t count_short(const char* piece, std::size_t len) {
  // Left uninitialised: clearing them cost a tenth of the time on short pieces, and only
  // entries written below are read.
  std::array<std::uint32_t, kShortPiece + 1> start;
  std::array<std::uint32_t, kShortPiece + 1> rank;  // rank[i]: parts i and i + 1 joined
  for (std::size_t i = 0; i <= len; ++i) start[i] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i + 1 < len; ++i) rank[i] = vocab::pair_rank(piece + i);
  rank[len - 1] = kNoRank;
  std::size_t parts = len;
  const auto joined_rank = [&](std::size_t i) {
    return i + 2 <= parts ? rank_of_part(piece + start[i], start[i + 2] - start[i]) : kNoRank;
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

// Scratch memory of one long piece. Large blocks ask for transparent huge pages: every fresh
// 4 KiB page costs a fault, and a piece of 100000 bytes would need some 700 of them.
class Scratch {
 public:
  explicit Scratch(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes >= kHugePage / 2) {
      const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      memory_.reset(static_cast<std::byte*>(std::aligned_alloc(kHugePage, rounded)));
      if (memory_) madvise(memory_.get(), rounded, MADV_HUGEPAGE);
    }
    if (!memory_) memory_.reset(static_cast<std::byte*>(std::malloc(bytes)));
    if (!memory_) throw std::bad_alloc();
  }
  // Storage for objects of T from byte offset `offset` on (aligned by the caller).
  template <class T>
  T* at(std::size_t offset) {
    return reinterpret_cast<T*>(memory_.get() + offset);
  }

 private:
  struct Free {
    void operator()(std::byte* p) const { std::free(p); }
  };
  std::unique_ptr<std::byte, Free> memory_;
};

// The same merge order for long pieces, near-linear: a doubly linked list of parts and a
// tournament tree over them whose leaves hold (rank of joining the part with its successor,
// position); the root is then the lowest rank, leftmost on ties. Each merge updates three leaves.
class MergeTree {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  static std::size_t node_count(std::size_t leaves) { return 2 * std::bit_ceil(leaves); }

  MergeTree(std::uint64_t* nodes, std::size_t leaves) : size_(std::bit_ceil(leaves)), nodes_(nodes) {
    std::fill(nodes_ + size_ + leaves, nodes_ + 2 * size_, kNone);
  }

  void init_leaf(std::size_t i, std::uint64_t key) { nodes_[size_ + i] = key; }
  void build() {
    for (std::size_t i = size_ - 1; i > 0; --i) nodes_[i] = std::min(nodes_[2 * i], nodes_[2 * i + 1]);
  }
  std::uint64_t min() const { return nodes_[1]; }
  void set(std::size_t leaf, std::uint64_t key) {
    std::size_t i = size_ + leaf;
    nodes_[i] = key;
    for (i >>= 1; i > 0; i >>= 1) {
      const std::uint64_t lowest = std::min(nodes_[2 * i], nodes_[2 * i + 1]);
      if (nodes_[i] == lowest) break;  // nothing above changes
      nodes_[i] = lowest;
    }
  }

 private:
  std::size_t size_;
  std::uint64_t* nodes_;
};

// Positions are 32-bit: every text the program counts is capped far below 4 GiB.
std::uint64_t count_long(const char* piece, std::size_t len) {
  const auto n = static_cast<std::uint32_t>(len);
  const std::size_t nodes = MergeTree::node_count(len);
  Scratch scratch(nodes * sizeof(std::uint64_t) + 2 * len * sizeof(std::uint32_t));
  MergeTree tree(scratch.at<std::uint64_t>(0), len);
  std::uint32_t* next = scratch.at<std::uint32_t>(nodes * sizeof(std::uint64_t));
  std::uint32_t* prev = next + len;
  // Key of joining the part at `at` with its successor: rank in the high half, position low.
  const auto join_key = [&](std::uint32_t at) {
    const std::uint32_t after = next[at];
    if (after >= n) return MergeTree::kNone;
    const std::uint32_t r = rank_of_part(piece + at, next[after] - at);
    return r == kNoRank ? MergeTree::kNone : (std::uint64_t{r} << 32) | at;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i == 0 ? n : i - 1;
  }
  for (std::uint32_t i = 0; i < n; ++i) tree.init_leaf(i, join_key(i));
  tree.build();
  std::uint64_t parts = len;
  while (tree.min() != MergeTree::kNone) {
    const auto at = static_cast<std::uint32_t>(tree.min());
    const std::uint32_t gone = next[at];
    next[at] = next[gone];
    if (next[gone] < n) prev[next[gone]] = at;
    tree.set(gone, MergeTree::kNone);
    --parts;
    tree.set(at, join_key(at));
    if (prev[at] < n) tree.set(prev[at], join_key(prev[at]));
  }
  return parts;
}

// Above this many bytes a piece is counted a window at a time: the merge's scratch memory is
// some 24 bytes per byte of what it merges, and a single line of tens of megabytes without a
// break (minified, base64, one repeated character) is one piece. Merges never reach across a
// window's edge, so such a piece may count a token more per window than the whole would.
constexpr std::size_t kMergeWindow = std::size_t{64} << 10;
// A piece longer than this many windows is estimated from this many windows spread evenly
// over it, scaled to its length: the merge costs about a microsecond a byte, and a piece of
// 60 MB would otherwise take a minute to count.
constexpr std::size_t kSampledWindows = 16;

bool continues_sequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the window that starts at `from`: at most kMergeWindow bytes on, never inside a
// UTF-8 sequence.
std::size_t window_end(std::string_view piece, std::size_t from) {
  std::size_t end = std::min(piece.size(), from + kMergeWindow);
  while (end < piece.size() && end > from + 1 && continues_sequence(piece[end])) --end;
  return end;
}

std::uint64_t count_uncached(const char* p, std::size_t len) {
  if (rank_of(p, len) != kNoRank) return 1;
  return len <= kShortPiece ? count_short(p, len) : count_long(p, len);
}

}  // namespace

std::uint64_t count_piece(std::string_view piece) {
  const char* p = piece.data();
  const std::size_t len = piece.size();
  if (len > kMergeWindow * kSampledWindows) {
    std::uint64_t tokens = 0;
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < kSampledWindows; ++k) {
      std::size_t from = k * (len / kSampledWindows);
      while (from < len && continues_sequence(piece[from])) ++from;
      if (from >= len) break;
      const std::size_t end = window_end(piece, from);
      tokens += count_uncached(p + from, end - from);
      bytes += end - from;
    }
    return bytes == 0 ? 0 : (tokens * len + bytes / 2) / bytes;
  }
  if (len > kMergeWindow) {
    std::uint64_t total = 0;
    for (std::size_t from = 0; from < len;) {
      const std::size_t end = window_end(piece, from);
      total += count_uncached(p + from, end - from);
      from = end;
    }
    return total;
  }
  // Every byte is a token, and a pair either is one or stays two.
  if (len == 1) return 1;
  if (len == 2) return vocab::pair_rank(p) != kNoRank ? 1 : 2;
  if (len > PieceCache::kMaxLength) return count_uncached(p, len);
  const std::uint64_t prefix = vocab::load_prefix(p, len);
  const std::uint64_t hash = vocab::hash_bytes(p, len, prefix);
  thread_local PieceCache cache;
  const bool cached_here = cache.in_use();
  if (cached_here) {
    if (const auto cached = cache.find(piece, hash)) return *cached;
  }
  const std::uint64_t count =
      vocab::rank_of_hashed(p, len, prefix, hash) != kNoRank ? 1 : count_short(p, len);
  if (cached_here) cache.store(piece, hash, static_cast<std::uint32_t>(count));
  return count;
}

}  // namespace vesk::tokens
