#pragma once

#include <cstddef>
#include <vector>

namespace vesk {

// The memory tree-sitter takes on one thread while a ParseArena lives there: large blocks in
// huge pages, carved in size classes and reused as they are freed. A parse of a large source
// touches tens of megabytes; taken 4 KiB at a time from the system, each page a fault of its
// own, they cost more than the parse. Everything tree-sitter allocates on the thread must be
// freed before the arena goes (declare it before the parser and the tree). Elsewhere, and on
// other threads, tree-sitter allocates as it would.
class ParseArena {
 public:
  ParseArena();
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  void* allocate(std::size_t bytes);
  void release(void* block);
  bool owns(const void* block) const;
  // The usable bytes of a block of this arena.
  static std::size_t capacity(const void* block);

 private:
  struct Chunk {
    char* mapping;
    std::size_t mapping_bytes;
    char* start;
    char* end;
  };
  void* carve(std::size_t capacity);

  std::vector<Chunk> chunks_;
  char* next_ = nullptr;  // the unused rest of the last chunk
  char* end_ = nullptr;
  std::vector<void*> free_;  // a list of free blocks per size class
  ParseArena* outer_;
};

}  // namespace vesk
