#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/block_hash.hpp"

namespace vesk {

// SHA-256 (FIPS 180-4), written out so that hashing a cache key or a script never loads a
// crypto library's configuration or providers at run time.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes) { blocks_.update(bytes); }
  std::array<std::uint8_t, 32> finish() { return blocks_.finish(); }

 private:
  BlockHash<8> blocks_;
};

// The digest of the text as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view text);

}  // namespace vesk
