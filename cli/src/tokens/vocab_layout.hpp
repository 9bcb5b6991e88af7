#pragma once

// Layout of the embedded cl100k_base vocabulary, shared by the build-time table generator and
// the runtime lookup: both must hash and pack a byte string in exactly the same way.
//
// The vocabulary is an open-addressing hash table with Robin Hood placement, fixed at build
// time, so nothing is decoded or inserted when a process starts. Each slot is two 64-bit words:
//   word 0: the first (up to) 8 bytes of the token, little-endian, zero padded;
//   word 1: rank (bits 0-16) | length (bits 17-24) | low 32 bits of the hash (bits 32-63);
//           0 marks an empty slot.
// Bytes beyond the eighth live in a separate tail blob, indexed by rank.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk::vocab {

inline constexpr std::size_t kTokenCount = 100256;  // ranks 0 to 100255
inline constexpr std::size_t kMaxTokenLength = 128;
inline constexpr std::size_t kSlotBits = 17;
inline constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
inline constexpr std::uint64_t kSlotMask = kSlotCount - 1;
inline constexpr std::uint64_t kRankMask = (std::uint64_t{1} << 17) - 1;
inline constexpr std::uint32_t kNoRank = 0xFFFFFFFFu;

inline std::uint64_t load_u64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint32_t load_u32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The first min(len, 8) bytes as a little-endian number, zero padded; reads only [p, p + len).
inline std::uint64_t load_prefix(const char* p, std::size_t len) {
  if (len >= 8) return load_u64(p);
  if (len >= 4) {
    return std::uint64_t{load_u32(p)} | (std::uint64_t{load_u32(p + len - 4)} << (8 * (len - 4)));
  }
  if (len == 0) return 0;
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | (byte(len / 2) << (8 * (len / 2))) | (byte(len - 1) << (8 * (len - 1)));
}

__extension__ typedef unsigned __int128 Wide;

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Hash of a byte string whose prefix word is already loaded.
inline std::uint64_t hash_bytes(const char* p, std::size_t len, std::uint64_t prefix) {
  std::uint64_t h = mix(prefix ^ 0xa0761d6478bd642fULL, len ^ 0xe7037ed1a0b428dbULL);
  for (std::size_t i = 8; i < len; i += 8) {
    const std::size_t n = len - i < 8 ? len - i : 8;
    h = mix(h ^ load_prefix(p + i, n), 0x8ebc6af09c88c6e3ULL);
  }
  return h;
}

inline std::uint64_t slot_info(std::uint32_t rank, std::size_t len, std::uint64_t hash) {
  return std::uint64_t{rank} | (std::uint64_t{len} << 17) | (hash << 32);
}

}  // namespace vesk::vocab
