#pragma once

// Room for a text of tens of megabytes (a tool's whole capture) asked for in huge pages where
// the system gives them on request: filled a 4 KiB page at a time, 64 MiB is 16,384 page
// faults, which cost more than copying the bytes; in 2 MiB pages it is 32.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk {

// Below this a buffer is left to the allocator as it comes.
inline constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t{8} << 20;

// Reserves `capacity` bytes in `text` and, for a large one, advises the kernel to back its
// whole 2 MiB stretches with huge pages. Only a hint: nothing changes where it is not taken.
inline void reserve_large(std::string& text, std::size_t capacity) {
  text.reserve(capacity);
  if (capacity < LARGE_BUFFER_BYTES) return;
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto data = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t start = (data + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (data + text.capacity()) & ~(kHuge - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace vesk
