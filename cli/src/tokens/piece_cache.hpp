#pragma once

// A per-thread memo of piece -> token count for short pieces. Source text repeats its words and
// identifiers, and a small table that stays in cache answers them faster than the vocabulary.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "tokens/piece_tables.hpp"

namespace vesk::tokens {

class PieceCache {
 public:
  static constexpr std::size_t kMaxLength = 25;

  // Whether to look the next piece up at all. Random text (base64, hashes, packed data) repeats
  // no piece, and there each look-up is a cache miss that finds nothing: after a run of
  // look-ups that nearly all missed, the table rests for a while, then is tried again.
  bool in_use() {
    if (resting_ == 0) return true;
    --resting_;
    return false;
  }

  std::optional<std::uint32_t> find(std::string_view piece, std::uint64_t hash) {
    if (++probes_ == kProbeWindow) {
      if (hits_ < kProbeWindow / 32) resting_ = kRest;
      probes_ = hits_ = 0;
    }
    if (!entries_) return std::nullopt;
    const Entry& e = entries_[hash & kMask];
    if (e.tag == static_cast<std::uint32_t>(hash >> 32) && e.length == piece.size() &&
        std::memcmp(e.bytes, piece.data(), piece.size()) == 0) {
      ++hits_;
      return e.count;
    }
    return std::nullopt;
  }

  // count is at most the piece's length. The table is made only once the thread has counted
  // a few thousand pieces: a short text would spend more on clearing it than it saves.
  void store(std::string_view piece, std::uint64_t hash, std::uint32_t count) {
    if (piece.size() > kMaxLength) return;
    if (!entries_) {
      if (++stores_before_table_ < kStoresBeforeTable) return;
      entries_ = make_table();
    }
    Entry& e = entries_[hash & kMask];
    e.tag = static_cast<std::uint32_t>(hash >> 32);
    e.count = static_cast<std::uint8_t>(count);
    e.length = static_cast<std::uint8_t>(piece.size());
    std::memcpy(e.bytes, piece.data(), piece.size());
  }

 private:
  static constexpr std::size_t kEntries = std::size_t{1} << 14;  // direct mapped, 512 KiB
  static constexpr std::uint64_t kMask = kEntries - 1;

  struct Entry {
    std::uint32_t tag = 0;  // high half of the hash; the low half picked the entry
    std::uint8_t count = 0;
    std::uint8_t length = 0;
    char bytes[kMaxLength + 1] = {};
  };
  static_assert(sizeof(Entry) == 32);

  static constexpr std::uint32_t kProbeWindow = 4096;
  static constexpr std::uint32_t kStoresBeforeTable = 4096;
  static constexpr std::uint32_t kRest = 64 * kProbeWindow;

  struct GiveBack {
    void operator()(Entry* table) const {
      std::destroy_n(table, kEntries);
      give_back_piece_table(table);
    }
  };
  using Table = std::unique_ptr<Entry[], GiveBack>;

  static Table make_table() {
    static_assert(sizeof(Entry) * kEntries == kPieceTableBytes);
    void* memory = take_piece_table();
    if (memory == nullptr) throw std::bad_alloc();
    auto* table = static_cast<Entry*>(memory);
    std::uninitialized_value_construct_n(table, kEntries);
    return Table(table);
  }

  Table entries_;
  std::uint32_t probes_ = 0;
  std::uint32_t hits_ = 0;
  std::uint32_t resting_ = 0;  // pieces left to count without the table
  std::uint32_t stores_before_table_ = 0;
};

}  // namespace vesk::tokens
