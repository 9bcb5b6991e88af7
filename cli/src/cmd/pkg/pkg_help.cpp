// The usage text of `vesk pkg`.
#include <fmt/format.h>

#include "cmd/pkg/pkg_entries.hpp"

namespace vesk {

// Writes the fixed usage of `vesk pkg` to standard output. The tool names and examples are literal
// text, not read from any tool table, so they change only when this string is edited. The last
// example shows the piped form, where the output comes from standard input.
void print_pkg_help() {
  fmt::print(
      "vesk pkg <tool> [subcmd] [args...]\n"
      "\n"
      "  Parse package manager output for AI context windows.\n"
      "\n"
      "Available tools:\n"
      "  npm\n"
      "  pnpm\n"
      "  pip\n"
      "  cargo\n"
      "\n"
      "Examples:\n"
      "  vesk pkg npm install              Run npm install\n"
      "  vesk pkg npm audit                Run npm audit\n"
      "  vesk pkg npm outdated             Run npm outdated\n"
      "  vesk pkg pip install flask        Run pip install flask\n"
      "  vesk pkg pip check                Run pip check\n"
      "  vesk pkg cargo audit              Run cargo audit\n"
      "  vesk pkg pnpm install             Run pnpm install\n"
      "  npm install 2>&1 | vesk pkg npm install  Pipe npm output\n");
}

}  // namespace vesk
