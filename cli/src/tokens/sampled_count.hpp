#pragma once

// The token count of a text of many megabytes, taken from slices spread through it: counting
// a tool's whole 64 MiB capture costs more CPU than the tool took to print it, and a record
// needs the size of a saving, not its last token.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

// Texts up to this size are counted whole.
inline constexpr std::size_t EXACT_COUNT_BYTES = std::size_t{8} << 20;

// count_tokens(text) up to EXACT_COUNT_BYTES; above, the count of 16 evenly spaced slices of
// 256 KiB, scaled to the text's bytes.
std::uint64_t sampled_token_count(std::string_view text);

}  // namespace vesk
