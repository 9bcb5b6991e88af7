#pragma once

// What SHA-1 and SHA-256 (FIPS 180-4) share: the message cut into 64-byte blocks, the last
// one padded with a 1 bit, zeros and the length in bits, and the state words read out
// big-endian. Each hash gives only its starting state and its compression of one block.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesk {

inline std::uint32_t load_big_endian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

template <std::size_t Words>
class BlockHash {
 public:
  using State = std::array<std::uint32_t, Words>;
  using Compress = void (*)(State& state, const std::uint8_t* block);

  BlockHash(State initial, Compress compress) : state_(initial), compress_(compress) {}

  void update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    total_bytes_ += left;
    if (buffered_ > 0) {
      const std::size_t taken = std::min(left, buffer_.size() - buffered_);
      std::memcpy(buffer_.data() + buffered_, p, taken);
      buffered_ += taken;
      p += taken;
      left -= taken;
      if (buffered_ < buffer_.size()) return;
      compress_(state_, buffer_.data());
      buffered_ = 0;
    }
    for (; left >= 64; p += 64, left -= 64) compress_(state_, p);
    if (left > 0) std::memcpy(buffer_.data(), p, left);
    buffered_ = left;
  }

  std::array<std::uint8_t, 4 * Words> finish() {
    const std::uint64_t bit_length = total_bytes_ * 8;
    // A 1 bit, zeros up to 56 bytes into a block, then the length in bits, big-endian.
    std::array<std::uint8_t, 72> padding{};
    padding[0] = 0x80;
    const std::size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (std::size_t i = 0; i < 8; ++i) {
      padding[zeros + i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
    }
    update(std::string_view(reinterpret_cast<const char*>(padding.data()), zeros + 8));
    std::array<std::uint8_t, 4 * Words> digest{};
    for (std::size_t i = 0; i < Words; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
      }
    }
    return digest;
  }

 private:
  State state_;
  Compress compress_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace vesk
