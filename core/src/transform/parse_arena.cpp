/*
 * Routes tree-sitter's allocations to the calling thread's ParseArena. The allocator installed at
 * startup falls back to the malloc family when the thread has no arena or a block is not the
 * arena's. A ParseArena registers itself on construction and restores the outer arena on
 * destruction, then unmaps its chunks. Requests up to 1 MiB are rounded to a size class. They are
 * served from that class's free list or carved from mmap'd chunks behind a 16-byte header holding
 * the capacity. Released blocks return to their list until the arena ends.
 */
#include "transform/parse_arena.hpp"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tree_sitter/api.h>

namespace vesk {
namespace {

constexpr std::size_t kHeader = 16;  // the block's capacity, keeping blocks 16-byte aligned
constexpr std::size_t kSmallest = 16;
constexpr std::size_t kLargestSmall = 4096;  // classes 16 bytes apart up to here, then doubling
constexpr std::size_t kLargest = std::size_t{1} << 20;  // larger blocks come from malloc
// 257 slots indexed by capacity/16 (0 to 256), then 9 doubling classes from 8 KiB up to 1 MiB.
constexpr std::size_t kClasses = kLargestSmall / kSmallest + 1 + 9;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
constexpr std::size_t kFirstChunkBytes = std::size_t{1} << 20;

std::size_t capacity_for(std::size_t bytes) {
  // For example, 17 bytes become 32, and 4001 become 4016. Above 4096 the size rounds to a power
  // of two, so 5000 becomes 8192.
  if (bytes <= kLargestSmall) return bytes <= kSmallest ? kSmallest : (bytes + 15) & ~std::size_t{15};
  return std::bit_ceil(bytes);
}

std::size_t class_of(std::size_t capacity) {
  if (capacity <= kLargestSmall) return capacity / kSmallest;
  // 8192 has 13 trailing zeros, so it lands in class 257; 1 MiB lands in class 264.
  return kLargestSmall / kSmallest + static_cast<std::size_t>(std::countr_zero(capacity)) - 12;
}

// Each thread sees only its own arena; threads without one use malloc.
thread_local ParseArena* t_arena = nullptr;

// Aborts instead of returning null. A zero-byte request may yield null without aborting.
void* checked(void* block, std::size_t bytes) {
  if (block == nullptr && bytes > 0) {
    std::fputs("vesk: out of memory while parsing\n", stderr);
    std::abort();
  }
  return block;
}

void* arena_malloc(std::size_t bytes) {
  ParseArena* arena = t_arena;
  return checked(arena ? arena->allocate(bytes) : std::malloc(bytes), bytes);
}

void* arena_calloc(std::size_t count, std::size_t size) {
  ParseArena* arena = t_arena;
  if (arena == nullptr) return checked(std::calloc(count, size), count * size);
  std::size_t bytes = 0;
  // An overflowing product aborts through checked rather than allocating a wrapped size.
  if (__builtin_mul_overflow(count, size, &bytes)) return checked(nullptr, 1);
  void* block = checked(arena->allocate(bytes), bytes);
  // A block from a free list still holds its old contents, so it is zeroed here.
  std::memset(block, 0, bytes);
  return block;
}

void* arena_realloc(void* block, std::size_t bytes) {
  ParseArena* arena = t_arena;
  if (block == nullptr) return arena_malloc(bytes);
  // Blocks from before the arena, and blocks allocate took from malloc, are not inside any chunk
  // and go to libc.
  if (arena == nullptr || !arena->owns(block)) return checked(std::realloc(block, bytes), bytes);
  const std::size_t capacity = ParseArena::capacity(block);
  // The block already has room, since its class rounded the size up.
  if (bytes <= capacity) return block;
  void* moved = checked(arena->allocate(bytes), bytes);
  std::memcpy(moved, block, capacity);
  arena->release(block);
  return moved;
}

void arena_free(void* block) {
  if (block == nullptr) return;
  ParseArena* arena = t_arena;
  if (arena != nullptr && arena->owns(block)) {
    arena->release(block);
  } else {
    std::free(block);
  }
}

// Before any thread parses: the allocator is process-wide, and on a thread without an arena
// it is malloc's.
const bool kInstalled = [] {
  ts_set_allocator(arena_malloc, arena_calloc, arena_realloc, arena_free);
  return true;
}();

}  // namespace

// free_ holds one empty list head per class. outer_ keeps the arena this one nests in.
ParseArena::ParseArena() : free_(kClasses, nullptr), outer_(t_arena) { t_arena = this; }

ParseArena::~ParseArena() {
  t_arena = outer_;
  for (const Chunk& chunk : chunks_) ::munmap(chunk.mapping, chunk.mapping_bytes);
}

void* ParseArena::allocate(std::size_t bytes) {
  // These blocks carry no header and lie outside every chunk, so owns is false and arena_free
  // hands them to free.
  if (bytes > kLargest) return std::malloc(bytes);
  const std::size_t capacity = capacity_for(bytes);
  void*& head = free_[class_of(capacity)];
  if (head != nullptr) {
    void* block = head;
    // A free block's first word holds the next free block.
    head = *static_cast<void**>(block);
    return block;
  }
  return carve(capacity);
}

void* ParseArena::carve(std::size_t capacity) {
  const std::size_t needed = kHeader + capacity;
  // Whatever is left of the current chunk is abandoned once a request no longer fits.
  if (static_cast<std::size_t>(end_ - next_) < needed) {
    // The first chunk is of small pages: a parse of a few kilobytes touches a few dozen of
    // them, where the first touch of a huge page clears all of its 2 MiB (a fifth of a
    // millisecond here, on every thread that parses). Large parses go on in huge pages.
    const bool small_pages = chunks_.empty() && needed <= kFirstChunkBytes;
    const std::size_t chunk_bytes = small_pages ? kFirstChunkBytes : kChunkBytes;
    // A huge-page chunk maps 2 MiB extra, so a 2 MiB-aligned window of 4 MiB fits inside it.
    const std::size_t mapping_bytes = small_pages ? kFirstChunkBytes : kChunkBytes + kHugePage;
    void* mapping = ::mmap(nullptr, mapping_bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Such a block lies outside every chunk and is later freed by free.
    if (mapping == MAP_FAILED) return std::malloc(capacity);
    char* start = static_cast<char*>(mapping);
    if (!small_pages) {
      // Rounds up to the next 2 MiB boundary.
      const auto aligned = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
      start = reinterpret_cast<char*>(aligned);
      (void)::madvise(start, kChunkBytes, MADV_HUGEPAGE);
    }
    // mapping and mapping_bytes serve munmap; start and end bound what owns accepts.
    chunks_.push_back({static_cast<char*>(mapping), mapping_bytes, start, start + chunk_bytes});
    next_ = start;
    end_ = start + chunk_bytes;
  }
  char* header = next_;
  next_ += needed;
  *reinterpret_cast<std::size_t*>(header) = capacity;
  return header + kHeader;
}

void ParseArena::release(void* block) {
  // The block is filed under its own capacity, so it is reused only for requests of the same
  // class.
  void*& head = free_[class_of(capacity(block))];
  *static_cast<void**>(block) = head;
  head = block;
}

bool ParseArena::owns(const void* block) const {
  const char* at = static_cast<const char*>(block);
  for (const Chunk& chunk : chunks_) {
    // A linear scan over the chunks; a block from malloc matches none of them.
    if (at >= chunk.start && at < chunk.end) return true;
  }
  return false;
}

std::size_t ParseArena::capacity(const void* block) {
  return *reinterpret_cast<const std::size_t*>(static_cast<const char*>(block) - kHeader);
}

}  // namespace vesk
