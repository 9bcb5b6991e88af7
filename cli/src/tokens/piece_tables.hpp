#pragma once

// The memory of the threads' piece caches (piece_cache.hpp), four tables to a huge page. Made
// from 4 KiB pages, each table cost a hundred and twenty-eight faults of its own, some
// milliseconds on a virtual machine for every thread that counts a long text; one huge page
// is one fault for four. A table an ended thread gives back is the next one's.

#include <cstddef>

namespace vesk::tokens {

inline constexpr std::size_t kPieceTableBytes = std::size_t{512} << 10;

// kPieceTableBytes of memory, never unmapped; none when no memory could be mapped.
void* take_piece_table();
void give_back_piece_table(void* table);

}  // namespace vesk::tokens
