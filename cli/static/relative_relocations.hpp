#pragma once

// The packed relative relocation table (DT_RELR) a static PIE applies to itself: an even entry
// is the address of one place and starts a run; an odd one is a bitmap of the 63 places after
// the run's last. Shared by the entry point, which runs before anything is relocated (so this
// is inlined and calls nothing), and by the deferred patching of the grammars' name tables.

#include <elf.h>

namespace vesk::static_start {

struct PlaceRange {
  unsigned long begin = 0;
  unsigned long end = 0;
  bool inside = false;  // patch the places inside the range, or those outside it

  __attribute__((always_inline)) bool takes(const unsigned long* place) const {
    return (reinterpret_cast<unsigned long>(place) - begin < end - begin) == inside;
  }
  // Whether [first, last) lies wholly on one side of the range.
  __attribute__((always_inline)) bool takes_all(const unsigned long* first, const unsigned long* last) const {
    return takes(first) && takes(last - 1) && (inside || reinterpret_cast<unsigned long>(last) <= begin ||
                                                reinterpret_cast<unsigned long>(first) >= end);
  }
  __attribute__((always_inline)) bool takes_none(const unsigned long* first, const unsigned long* last) const {
    return PlaceRange{begin, end, !inside}.takes_all(first, last);
  }
};

// Adds `base` to every place the table [word, table_end) names that `range` takes; each
// bitmap's set bits are visited directly, and a bitmap wholly on one side of the range is
// patched or passed over whole.
__attribute__((always_inline)) inline void relocate_places(unsigned long base, const Elf64_Xword* word,
                                                           const Elf64_Xword* table_end, PlaceRange range) {
  unsigned long* run = nullptr;
  for (; word < table_end; ++word) {
    if ((*word & 1) == 0) {
      run = reinterpret_cast<unsigned long*>(base + *word);
      if (range.takes(run)) *run += base;
      ++run;
      continue;
    }
    if (range.takes_all(run, run + 63)) {
      for (Elf64_Xword bits = *word >> 1; bits != 0; bits &= bits - 1) {
        run[static_cast<unsigned>(__builtin_ctzl(bits))] += base;
      }
    } else if (!range.takes_none(run, run + 63)) {
      for (Elf64_Xword bits = *word >> 1; bits != 0; bits &= bits - 1) {
        unsigned long* place = run + static_cast<unsigned>(__builtin_ctzl(bits));
        if (range.takes(place)) *place += base;
      }
    }
    run += 63;
  }
}

}  // namespace vesk::static_start
