// Linked only into the static vesk. The grammars' symbol and field name tables are a third of
// the pointers a static PIE patches at start, and only a parse reads them: the linker script
// (cli/static/startup_layout.ld) gathers them on pages of their own, the entry point
// (populate_relocated_pages.cpp) leaves them as the file holds them, and they are patched here
// on the first call of any grammar's function, each of which is wrapped
// (-Wl,--wrap=tree_sitter_<name>). The pages lie in the part the C library makes read-only
// after start-up, so they are opened for writing only while being patched.
#include <elf.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "relative_relocations.hpp"

extern "C" const Elf64_Ehdr __ehdr_start __attribute__((visibility("hidden")));
extern "C" const char __vesk_grammar_names_start[] __attribute__((visibility("hidden")));
extern "C" const char __vesk_grammar_names_end[] __attribute__((visibility("hidden")));
extern "C" const Elf64_Xword* vesk_relative_relocations __attribute__((visibility("hidden")));
extern "C" const Elf64_Xword* vesk_relative_relocations_end __attribute__((visibility("hidden")));

namespace {

void patch_grammar_names() {
  const auto begin = reinterpret_cast<unsigned long>(__vesk_grammar_names_start);
  const auto end = reinterpret_cast<unsigned long>(__vesk_grammar_names_end);
  if (end <= begin || vesk_relative_relocations == nullptr) return;
  void* pages = const_cast<char*>(__vesk_grammar_names_start);
  // Our own mapping, page-aligned: this fails only when the kernel is out of memory, and a
  // grammar read unpatched would crash in a worse place.
  if (::mprotect(pages, end - begin, PROT_READ | PROT_WRITE) != 0) {
    std::fputs("vesk: cannot prepare the grammars\n", stderr);
    std::abort();
  }
  // Copied in one call rather than one fault per page (refused before Linux 5.14: then faults).
  ::madvise(pages, end - begin, MADV_POPULATE_WRITE);
  vesk::static_start::relocate_places(reinterpret_cast<unsigned long>(&__ehdr_start), vesk_relative_relocations,
                                      vesk_relative_relocations_end, {begin, end, true});
  ::mprotect(pages, end - begin, PROT_READ);
}

void grammar_names_needed() {
  static std::once_flag patched;
  std::call_once(patched, patch_grammar_names);
}

}  // namespace

struct TSLanguage;

#define VESK_WRAP_GRAMMAR(name)                           \
  extern "C" const TSLanguage* __real_##name();           \
  extern "C" const TSLanguage* __wrap_##name() {          \
    grammar_names_needed();                               \
    return __real_##name();                               \
  }
#include "wrapped_grammars.inc"  // one VESK_WRAP_GRAMMAR line per grammar, written by CMake
