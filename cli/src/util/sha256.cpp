/*
 * Hashes text with OpenSSL's SHA-256 and writes the digest as lowercase hexadecimal.
 */
#include "util/sha256.hpp"

#include <openssl/evp.h>

#include <array>

namespace vesk {

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  // Each byte gives two digits, high nibble first: 0x3f becomes "3f".
  for (unsigned int i = 0; i < length; ++i) {
    hex += HEX[digest[i] >> 4];
    hex += HEX[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace vesk
