#pragma once

// Rank lookup in the embedded cl100k_base vocabulary.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tokens/embedded_vocab.hpp"
#include "tokens/vocab_layout.hpp"

namespace vesk::vocab {

// The rank of the byte string [p, p + len) whose prefix word and hash are already known, or
// kNoRank when it is no token.
inline std::uint32_t rank_of_hashed(const char* p, std::size_t len, std::uint64_t prefix,
                                    std::uint64_t hash) {
  if (len == 0 || len > kMaxTokenLength) return kNoRank;
  const std::uint64_t wanted = slot_info(0, len, hash);
  std::uint64_t i = hash & kSlotMask;
  for (std::uint64_t dist = 0;; ++dist, i = (i + 1) & kSlotMask) {
    const std::uint64_t info = kSlots[2 * i + 1];
    if (info == 0) return kNoRank;
    // Robin Hood order: an entry closer to its home than we are to ours ends the search.
    if (((i - (info >> 32)) & kSlotMask) < dist) return kNoRank;
    if ((info & ~kRankMask) == wanted && kSlots[2 * i] == prefix) {
      const auto rank = static_cast<std::uint32_t>(info & kRankMask);
      if (len <= 8 || std::memcmp(p + 8, kTails + kTailOffsets[rank], len - 8) == 0) return rank;
    }
  }
}

// The rank of the byte string [p, p + len), or kNoRank when it is no token.
inline std::uint32_t rank_of(const char* p, std::size_t len) {
  if (len == 0 || len > kMaxTokenLength) return kNoRank;
  const std::uint64_t prefix = load_prefix(p, len);
  return rank_of_hashed(p, len, prefix, hash_bytes(p, len, prefix));
}

// The rank of the two bytes at p, or kNoRank. Merging starts from every adjacent byte pair of a
// piece; this table of all 65536 pairs, filled on first use of each, answers from a few KiB that
// stay in cache where the 2 MiB hash table is a cache miss a lookup. Threads that fill the same
// entry at once store the same value.
inline std::uint32_t pair_rank(const char* p) {
  static std::atomic<std::uint32_t> ranks[1 << 16];  // rank + 2, kNoRank as 1; 0: not looked up
  const auto index = static_cast<std::size_t>(static_cast<unsigned char>(p[0])) << 8 |
                     static_cast<unsigned char>(p[1]);
  std::uint32_t known = ranks[index].load(std::memory_order_relaxed);
  if (known == 0) {
    known = rank_of(p, 2) + 2;
    ranks[index].store(known, std::memory_order_relaxed);
  }
  return known - 2;
}

}  // namespace vesk::vocab
