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
  // The processor's SHA instructions hash a megabyte in about a tenth of the time the
  // portable code takes; the portable code runs wherever they are missing.
  enum class Code { Portable, ShaInstructions };
  static bool has_sha_instructions();

  Sha1();
  explicit Sha1(Code code);
  void update(std::string_view bytes) { blocks_.update(bytes); }
  std::array<std::uint8_t, 20> finish() { return blocks_.finish(); }

 private:
  BlockHash<5> blocks_;
};

}  // namespace vesk
