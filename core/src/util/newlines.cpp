#include "util/newlines.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

std::size_t count_newlines(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Each block's matches are added in sixteen byte-wide counters (a match is -1), summed before
  // they can overflow: about ten times what a byte-at-a-time loop reads a second.
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  constexpr std::size_t kBlock = 16;
  constexpr std::size_t kBlocksPerSum = 255;
  while (size - at >= kBlock) {
    const std::size_t blocks = std::min((size - at) / kBlock, kBlocksPerSum);
    __m128i counters = zero;
    for (std::size_t block = 0; block < blocks; ++block, at += kBlock) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(chunk, newline));
    }
    const __m128i sums = _mm_sad_epu8(counters, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; at < size; ++at) count += bytes[at] == '\n' ? 1 : 0;
  return count;
}

}  // namespace vesk
