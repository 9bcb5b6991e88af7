// Linked only into the static vesk, whose entry point it becomes (-Wl,-e,vesk_start). A static
// PIE patches its own pointers at start-up, before main: some 19,000 of them, spread over about
// 60 pages of its writable segment. Each first write to such a page is a copy-on-write fault,
// and those faults were most of what vesk's start cost beyond a trivial program's. One
// madvise(MADV_POPULATE_WRITE) over the segment's file-backed part makes those copies in a
// single call instead. A kernel older than 5.14 refuses the advice, and the pages then fault
// one by one as before.
//
// The patching itself then was most of start-up's instructions: the C library walks each
// 63-bit word of the packed table bit by bit, a branch on every bit. Here each word's set bits
// are visited directly, and the table's size is then set to zero in the dynamic section, which
// the C library reads next, so that each pointer is patched once. The table stays as the
// linker wrote it. A third of the pointers are the grammars' symbol and field names, which
// only a parse reads: the linker script gathers them on pages of their own, left unmapped and
// unpatched here, and cli/static/grammar_names.cpp patches them when a grammar is first used.
//
// The same holds for the code start-up runs: spread over the 8 MB of code, it took a fault
// per 64 KiB it touched (the C library's start and its string functions, our own first
// calls, fmt, the hook's path). cli/static/startup_layout.ld gathers it at the head of the
// code, and one madvise(MADV_POPULATE_READ) maps it. And for the zeroed data that follows the
// writable segment's file-backed part: start-up touched about ten of its pages, one fault
// each; the same call as the relocated pages maps it, all but the few large objects the
// linker script places last (two thirds of it), which only some commands fill. And for the
// string and constant literals and the small tables: the compiler gives each function's
// literals a section of their own, which the linker left among the grammars' tables, 28 MB of
// them; start-up and a git command's first reads of those took a fault each. The linker script
// gathers them with the small read-only data of our code and libraries (600 KiB), and a call
// like the code's maps them.
//
// This runs before the C library is set up: no relocation has been applied, no thread pointer
// exists. So it touches only PC-relative data (the ELF header the linker maps), calls nothing,
// makes the system call itself and has no stack protector.
#include <elf.h>

#include "relative_relocations.hpp"

namespace {

constexpr long SYS_MADVISE = 28;
constexpr long MADV_POPULATE_READ_ADVICE = 22;
constexpr long MADV_POPULATE_WRITE_ADVICE = 23;
constexpr unsigned long PAGE_MASK = ~4095UL;

}  // namespace

extern "C" const Elf64_Ehdr __ehdr_start __attribute__((visibility("hidden")));
// The code start-up runs, placed together by cli/static/startup_layout.ld, where the zeroed
// objects it never touches begin, and the literals and small tables, together too.
extern "C" const char __vesk_startup_text_start[] __attribute__((visibility("hidden")));
extern "C" const char __vesk_startup_text_end[] __attribute__((visibility("hidden")));
extern "C" const char __vesk_later_bss_start[] __attribute__((visibility("hidden")));
extern "C" const char __vesk_small_rodata_start[] __attribute__((visibility("hidden")));
extern "C" const char __vesk_small_rodata_end[] __attribute__((visibility("hidden")));
// The grammars' name tables, on pages of their own.
extern "C" const char __vesk_grammar_names_start[] __attribute__((visibility("hidden")));
extern "C" const char __vesk_grammar_names_end[] __attribute__((visibility("hidden")));
// Where the packed table is, for the deferred patching (cli/static/grammar_names.cpp).
extern "C" __attribute__((visibility("hidden"))) const Elf64_Xword* vesk_relative_relocations = nullptr;
extern "C" __attribute__((visibility("hidden"))) const Elf64_Xword* vesk_relative_relocations_end = nullptr;

namespace {

__attribute__((always_inline)) inline unsigned long grammar_names_begin() {
  return reinterpret_cast<unsigned long>(__vesk_grammar_names_start);
}

__attribute__((always_inline)) inline unsigned long grammar_names_end() {
  return reinterpret_cast<unsigned long>(__vesk_grammar_names_end);
}

__attribute__((always_inline)) inline void advise(unsigned long start, unsigned long end, long advice) {
  if (end <= start) return;
  long result = SYS_MADVISE;
  __asm__ volatile("syscall"
                   : "+a"(result)
                   : "D"(start), "S"(end - start), "d"(advice)
                   : "rcx", "r11", "memory");
}

// Patches every place the packed relative relocation table names but the grammars' name
// tables, keeps where the table is for those, and empties it for the C library.
__attribute__((always_inline)) inline void apply_relative_relocations(unsigned long base, Elf64_Dyn* dynamic) {
  Elf64_Dyn* size = nullptr;
  unsigned long table = 0;
  for (Elf64_Dyn* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_RELR) table = base + entry->d_un.d_ptr;
    if (entry->d_tag == DT_RELRSZ) size = entry;
  }
  if (table == 0 || size == nullptr) return;
  const auto* words = reinterpret_cast<const Elf64_Xword*>(table);
  const auto* end = reinterpret_cast<const Elf64_Xword*>(table + size->d_un.d_val);
  vesk::static_start::relocate_places(base, words, end, {grammar_names_begin(), grammar_names_end(), false});
  vesk_relative_relocations = words;
  vesk_relative_relocations_end = end;
  size->d_un.d_val = 0;
}

}  // namespace

extern "C" __attribute__((used, no_stack_protector)) void vesk_populate_relocated_pages() {
  const Elf64_Ehdr& header = __ehdr_start;
  const auto base = reinterpret_cast<unsigned long>(&header);
  const auto* segments = reinterpret_cast<const Elf64_Phdr*>(base + header.e_phoff);
  Elf64_Dyn* dynamic = nullptr;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    const Elf64_Phdr& segment = segments[i];
    if (segment.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<Elf64_Dyn*>(base + segment.p_vaddr);
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0 || segment.p_filesz == 0) continue;
    const unsigned long start = (base + segment.p_vaddr) & PAGE_MASK;
    const unsigned long later = reinterpret_cast<unsigned long>(__vesk_later_bss_start);
    const unsigned long end = later > start && base + segment.p_vaddr + segment.p_memsz > later
                                  ? later
                                  : base + segment.p_vaddr + segment.p_memsz;
    if (grammar_names_begin() >= start && grammar_names_end() <= end) {
      advise(start, grammar_names_begin(), MADV_POPULATE_WRITE_ADVICE);
      advise(grammar_names_end(), end, MADV_POPULATE_WRITE_ADVICE);
    } else {
      advise(start, end, MADV_POPULATE_WRITE_ADVICE);
    }
  }
  advise(reinterpret_cast<unsigned long>(__vesk_startup_text_start) & PAGE_MASK,
         reinterpret_cast<unsigned long>(__vesk_startup_text_end), MADV_POPULATE_READ_ADVICE);
  advise(reinterpret_cast<unsigned long>(__vesk_small_rodata_start) & PAGE_MASK,
         reinterpret_cast<unsigned long>(__vesk_small_rodata_end), MADV_POPULATE_READ_ADVICE);
  if (dynamic != nullptr) apply_relative_relocations(base, dynamic);
}

// The kernel's entry: the stack holds argc, argv and the environment and %rdx the loader's
// exit function; both are kept for the C library's own _start, which takes over from here.
__asm__(
    ".pushsection .text.vesk_start, \"ax\", @progbits\n"
    ".globl vesk_start\n"
    ".type vesk_start, @function\n"
    "vesk_start:\n"
    "  push %rdx\n"
    "  push %rdx\n"  // twice: the call below needs a 16-byte aligned stack
    "  call vesk_populate_relocated_pages\n"
    "  pop %rdx\n"
    "  pop %rdx\n"
    "  jmp _start\n"
    ".size vesk_start, . - vesk_start\n"
    ".popsection\n");
