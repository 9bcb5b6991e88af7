#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/block_hash.hpp"

namespace vesk {

// SHA-1 (FIPS 180-4), written out like Sha256: it names git's objects, and checking that an
// object read from the repository is the one asked for needs no crypto library.
class Sha1 {
 public:
  Sha1();
  void update(std::string_view bytes) { blocks_.update(bytes); }
  std::array<std::uint8_t, 20> finish() { return blocks_.finish(); }

 private:
  BlockHash<5> blocks_;
};

}  // namespace vesk
