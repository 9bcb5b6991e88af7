/*
 * Prints the fixed usage text of `vesk file`: its five tools, the three flags, and examples. The
 * lists are literal text, not read from the dispatch's tables, so a tool or flag added elsewhere
 * must be added here too.
 */
#include <fmt/format.h>

#include "cmd/file/file_entries.hpp"

namespace vesk {

void print_file_help() {
  fmt::print(
      "vesk file <tool> [args...]\n"
      "\n"
      "  Run file operation tools and parse the output for AI context windows.\n"
      "\n"
      "Available tools:\n"
      "  find\n"
      "  grep\n"
      "  ls\n"
      "  rg\n"
      "  tree\n"
      "\n"
      "Flags:\n"
      "  --json          Emit structured JSON output\n"
      "  --show-stats    Show token statistics\n"
      "  --run           Run the tool; never read standard input as its report\n"
      "\n"
      "Examples:\n"
      "  vesk file find . -name '*.rs'       Find Rust files\n"
      "  vesk file ls -la                    List files with details\n"
      "  vesk file tree src/                 Directory tree\n"
      "  vesk file grep -rn 'TODO' src/      Grep recursively\n"
      "  vesk file rg 'fn main' src/         Ripgrep search\n");
}

}  // namespace vesk
