#include "tokens/sampled_count.hpp"

#include <algorithm>

#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

constexpr std::size_t kSlices = 16;
constexpr std::size_t kSliceBytes = std::size_t{256} << 10;

// The first character boundary at or after `at`: no slice starts or ends inside a UTF-8
// sequence (bytes that are no UTF-8 move it three bytes at most).
std::size_t character_start(std::string_view text, std::size_t at) {
  const std::size_t most = std::min(text.size(), at + 3);
  while (at < most && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::uint64_t sampled_token_count(std::string_view text) {
  if (text.size() <= EXACT_COUNT_BYTES) return count_tokens(text);
  const std::size_t stride = (text.size() - kSliceBytes) / (kSlices - 1);
  std::uint64_t tokens = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < kSlices; ++i) {
    const std::size_t begin = character_start(text, i * stride);
    const std::size_t end = character_start(text, i * stride + kSliceBytes);
    tokens += count_tokens(text.substr(begin, end - begin));
    bytes += end - begin;
  }
  const long double per_byte = static_cast<long double>(tokens) / static_cast<long double>(bytes);
  return static_cast<std::uint64_t>(per_byte * static_cast<long double>(text.size()) + 0.5L);
}

}  // namespace vesk
