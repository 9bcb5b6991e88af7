#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// SHA-256 (FIPS 180-4), written out so that hashing a cache key or a script never loads a
// crypto library's configuration or providers at run time.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::array<std::uint8_t, 32> finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

// The digest of the text as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view text);

}  // namespace vesk
