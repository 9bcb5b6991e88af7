#include "util/pages_ahead.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Placed by the static build's linker script before the zeroed objects start-up never touches;
// absent (null) in other builds.
extern "C" const char __vesk_later_bss_start[] __attribute__((weak, visibility("hidden")));
extern "C" const char _end[] __attribute__((weak));
// Placed by the same script around SQLite's code.
extern "C" const char __vesk_sqlite_text_start[] __attribute__((weak, visibility("hidden")));
extern "C" const char __vesk_sqlite_text_end[] __attribute__((weak, visibility("hidden")));

namespace vesk {
namespace {

// Values of the kernel's advice, for headers older than 5.14.
constexpr int POPULATE_READ = 22;
constexpr int POPULATE_WRITE = 23;

void advise(std::uintptr_t start, std::uintptr_t end, int advice) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  start &= ~(page - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, advice);
}

}  // namespace

void map_read_only_ahead(const void* start, std::size_t size) noexcept {
  auto first = reinterpret_cast<std::uintptr_t>(start);
  advise(first, first + size, POPULATE_READ);
}

void touch_read_only(const void* start, std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto* bytes = static_cast<const volatile char*>(start);
  for (std::size_t at = 0; at < size; at += page) (void)bytes[at];
}

void map_later_zeroed_tables_ahead() noexcept {
  auto start = reinterpret_cast<std::uintptr_t>(__vesk_later_bss_start);
  auto end = reinterpret_cast<std::uintptr_t>(_end);
  if (start != 0 && end > start) advise(start, end, POPULATE_WRITE);
}

void map_sqlite_code_ahead() noexcept {
  auto start = reinterpret_cast<std::uintptr_t>(__vesk_sqlite_text_start);
  auto end = reinterpret_cast<std::uintptr_t>(__vesk_sqlite_text_end);
  if (start != 0 && end > start) advise(start, end, POPULATE_READ);
}

}  // namespace vesk
