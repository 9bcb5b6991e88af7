/*
 * Prints the usage text of `vesk test` on standard output: the runners it accepts, the one flag
 * read before the runner word, and examples of running a runner or piping its output in.
 */
#include <fmt/format.h>

#include "cmd/test/test_entries.hpp"

namespace vesk {

void print_test_help() {
  // A single fixed literal with no arguments, so any runner or flag added to the entries must be
  // added to this text by hand.
  fmt::print(
      "vesk test <runner> [args...]\n"
      "\n"
      "  Run tests through a runner and parse the output.\n"
      "\n"
      "Available runners:\n"
      "  cargo\n"
      "  go\n"
      "  vitest\n"
      "  jest\n"
      "  pytest\n"
      "\n"
      "Flags (before the runner):\n"
      "  --run          Run the runner; never read standard input as its report\n"
      "\n"
      "Examples:\n"
      "  vesk test cargo                Run cargo test\n"
      "  vesk test go ./...             Run all Go tests\n"
      "  vesk test vitest               Run vitest\n"
      "  vesk test pytest               Run pytest\n"
      "  cargo test 2>&1 | vesk test cargo  Pipe cargo output\n");
}

}  // namespace vesk
