#pragma once

// Byte-pair merging of one piece, counted rather than listed.

#include <cstdint>
#include <string_view>

namespace vesk::tokens {

// Number of cl100k_base tokens of one pre-tokenised piece (not empty).
std::uint64_t count_piece(std::string_view piece);

}  // namespace vesk::tokens
