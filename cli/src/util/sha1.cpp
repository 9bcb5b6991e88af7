/*
 * Hashes SHA-1 blocks with one of two compression functions, either portable C++ or the x86 SHA
 * instructions. The choice is made once per process through CPUID and handed to BlockHash, which
 * feeds each 64-byte block to it to update the five-word state. The instruction path runs twenty
 * groups of four rounds, and each group also advances the message schedule for later groups.
 */
#include "util/sha1.hpp"

#include <cpuid.h>
#include <immintrin.h>

#include <bit>
#include <utility>

namespace vesk {
namespace {

constexpr std::array<std::uint32_t, 5> kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                        0xC3D2E1F0};

void compress_portably(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 80> w{};
  for (std::size_t i = 0; i < 16; ++i) w[i] = load_big_endian32(block + 4 * i);
  // Extends the 16 words of the 64-byte block to 80: each new word is four earlier words XORed
  // together and rotated left by one.
  for (std::size_t i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  auto [a, b, c, d, e] = state;
  for (std::size_t i = 0; i < 80; ++i) {
    std::uint32_t f = 0;
    std::uint32_t k = 0;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      // Rounds 40 to 59 take the bitwise majority of b, c and d.
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = t;
  }
  const std::array<std::uint32_t, 5> rounds = {a, b, c, d, e};
  // The block's result is added to the state word by word, modulo 2^32.
  for (std::size_t i = 0; i < 5; ++i) state[i] += rounds[i];
}

// Four of the 80 rounds with the processor's SHA instructions, and the message schedule they
// feed: the rounds' state is abcd and, alternately, e[0] or e[1]; msg holds 16 schedule words.
template <int Group>
__attribute__((target("sha,sse4.1"), always_inline)) inline void four_rounds(__m128i& abcd, __m128i (&e)[2],
                                                                             __m128i (&msg)[4]) {
  // kOwn alternates between e[0] and e[1] from group to group; kWords picks the msg register that
  // holds this group's four schedule words.
  constexpr int kOwn = Group % 2;
  constexpr int kWords = Group % 4;
  if constexpr (Group == 0) {
    // Group 0 takes e straight from the state, so its words are added plainly; each later group
    // derives e from the previous group's a with sha1nexte.
    e[0] = _mm_add_epi32(e[0], msg[0]);
  } else {
    e[kOwn] = _mm_sha1nexte_epu32(e[kOwn], msg[kWords]);
  }
  // Saves this group's starting abcd, from which the next group makes its e.
  e[1 - kOwn] = abcd;
  if constexpr (Group >= 3 && Group <= 18) {
    // msg1, the XOR and msg2 build one register's new words over three groups. The msg1 at group 1
    // starts the words of group 4, and the XOR at group 2 and the msg2 at group 3 finish them. The
    // bounds stop once the words for group 19 are done.
    msg[(Group + 1) % 4] = _mm_sha1msg2_epu32(msg[(Group + 1) % 4], msg[kWords]);
  }
  // Group / 5 picks the round function, one function per twenty rounds: groups 0 to 4 use 0, and
  // groups 15 to 19 use 3.
  abcd = _mm_sha1rnds4_epu32(abcd, e[kOwn], Group / 5);
  if constexpr (Group >= 1 && Group <= 16) {
    msg[(Group + 3) % 4] = _mm_sha1msg1_epu32(msg[(Group + 3) % 4], msg[kWords]);
  }
  if constexpr (Group >= 2 && Group <= 17) {
    msg[(Group + 2) % 4] = _mm_xor_si128(msg[(Group + 2) % 4], msg[kWords]);
  }
}

template <int... Groups>
__attribute__((target("sha,sse4.1"), always_inline)) inline void all_rounds(__m128i& abcd, __m128i (&e)[2],
                                                                            __m128i (&msg)[4],
                                                                            std::integer_sequence<int, Groups...>) {
  (four_rounds<Groups>(abcd, e, msg), ...);
}

__attribute__((target("sha,sse4.1"))) void compress_with_sha_instructions(std::array<std::uint32_t, 5>& state,
                                                                          const std::uint8_t* block) {
  const __m128i big_endian_words = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // The instructions keep a in the highest lane.
  const __m128i abcd_before =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0x1B);
  // e goes in the highest lane, like a; the other lanes start at zero.
  const __m128i e_before = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i msg[4];
  for (int i = 0; i < 4; ++i) {
    msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), big_endian_words);
  }
  __m128i abcd = abcd_before;
  __m128i e[2] = {e_before, _mm_setzero_si128()};
  all_rounds(abcd, e, msg, std::make_integer_sequence<int, 20>());
  // After the last group e[0] holds a of the round before it, from which the next e follows.
  e[0] = _mm_sha1nexte_epu32(e[0], e_before);
  abcd = _mm_shuffle_epi32(_mm_add_epi32(abcd, abcd_before), 0x1B);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), abcd);
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e[0], 3));
}

bool cpu_has_sha_instructions() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool sha = (ebx & (1U << 29)) != 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool sse41 = (ecx & (1U << 19)) != 0;
  // The instruction path is taken only when both SHA and SSE4.1 are reported.
  return sha && sse41;
}

// Asked once: each object read is hashed, and CPUID traps to the hypervisor on a virtual machine.
Sha1::Code fastest_code() {
  static const Sha1::Code code = cpu_has_sha_instructions() ? Sha1::Code::ShaInstructions : Sha1::Code::Portable;
  return code;
}

}  // namespace

Sha1::Sha1() : Sha1(fastest_code()) {}

// Sha1(Code::Portable) uses the portable code even on a processor that has the instructions.
Sha1::Sha1(Code code)
    : blocks_(kInitialState, code == Code::ShaInstructions ? compress_with_sha_instructions : compress_portably) {}

// Asks CPUID again on each call rather than reading the cached choice.
bool Sha1::has_sha_instructions() { return cpu_has_sha_instructions(); }

}  // namespace vesk
