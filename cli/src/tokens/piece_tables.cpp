#include "tokens/piece_tables.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "util/never_destroyed.hpp"

namespace vesk::tokens {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Never destroyed: a thread may give its table back while the process ends.
struct FreeTables {
  std::mutex mutex;
  std::vector<void*> tables;
};

FreeTables& free_tables() { return never_destroyed<FreeTables>(); }

// A huge page's worth of tables, aligned so that the kernel can back it with one page.
bool map_more_tables(std::vector<void*>& tables) {
  void* mapping = ::mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
  if (mapping == MAP_FAILED) return false;
  const auto aligned = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
  char* start = reinterpret_cast<char*>(aligned);
  (void)::madvise(start, kHugePage, MADV_HUGEPAGE);
  for (std::size_t offset = 0; offset + kPieceTableBytes <= kHugePage; offset += kPieceTableBytes) {
    tables.push_back(start + offset);
  }
  return true;
}

}  // namespace

void* take_piece_table() {
  FreeTables& free = free_tables();
  std::lock_guard lock(free.mutex);
  if (free.tables.empty() && !map_more_tables(free.tables)) return nullptr;
  void* table = free.tables.back();
  free.tables.pop_back();
  return table;
}

void give_back_piece_table(void* table) {
  if (table == nullptr) return;
  FreeTables& free = free_tables();
  std::lock_guard lock(free.mutex);
  free.tables.push_back(table);
}

}  // namespace vesk::tokens
