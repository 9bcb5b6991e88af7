#include "tokens/count_memo.hpp"

#include <array>
#include <cstdint>
#include <mutex>

#include <sys/random.h>
#include <sys/types.h>

#include "tokens/vocab_layout.hpp"

namespace vesk::tokens {
namespace {

using vocab::load_prefix;
using vocab::load_u64;
using vocab::mix;

struct Entry {
  std::uint64_t hash = 0;
  std::size_t size = 0;  // 0: empty
  std::uint64_t count = 0;
};

// One run counts a few texts and a few parts of each large one: this covers them all.
constexpr std::size_t kEntries = 512;

struct Memo {
  std::mutex lock;
  std::array<Entry, kEntries> entries{};
  std::size_t next = 0;  // the slot written next, oldest first
};

Memo& memo() {
  static Memo instance;
  return instance;
}

std::uint64_t process_key() {
  static const std::uint64_t key = [] {
    // Without the kernel's random bytes the address of this lambda's frame, placed at random
    // by the loader, still differs from run to run.
    std::uint64_t bytes = 0;
    if (::getrandom(&bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
      bytes = reinterpret_cast<std::uintptr_t>(&bytes) * 0x9e3779b97f4a7c15ULL;
    }
    return bytes;
  }();
  return key;
}

}  // namespace

std::uint64_t content_hash(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  const std::uint64_t key = process_key();
  // Two independent lanes of 16 bytes a step keep the multiplier busy.
  std::uint64_t a = key ^ 0xa0761d6478bd642fULL;
  std::uint64_t b = ~key ^ 0xe7037ed1a0b428dbULL;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a = mix(load_u64(p + i) ^ a, load_u64(p + i + 8) ^ 0x8ebc6af09c88c6e3ULL);
    b = mix(load_u64(p + i + 16) ^ b, load_u64(p + i + 24) ^ 0x589965cc75374cc3ULL);
  }
  for (; i < n; i += 8) {
    const std::size_t take = n - i < 8 ? n - i : 8;
    a = mix(load_prefix(p + i, take) ^ a, 0x1d8e4e27c47d124fULL);
  }
  return mix(a ^ n, b ^ 0xa0761d6478bd642fULL);
}

std::optional<std::uint64_t> remembered_count(std::uint64_t hash, std::size_t size) {
  Memo& m = memo();
  const std::lock_guard guard(m.lock);
  for (const Entry& e : m.entries) {
    if (e.size == size && e.hash == hash) return e.count;
  }
  return std::nullopt;
}

void remember_count(std::uint64_t hash, std::size_t size, std::uint64_t count) {
  Memo& m = memo();
  const std::lock_guard guard(m.lock);
  m.entries[m.next] = {hash, size, count};
  m.next = (m.next + 1) % kEntries;
}

}  // namespace vesk::tokens
