// Stands in for the test runners until they are built.
#include <fmt/format.h>

#include "cmd/dispatch/unavailable.hpp"
#include "cmd/test/test_entries.hpp"

namespace vesk {

// Prints a notice in place of the usage text.
void print_test_help() { fmt::print("vesk test is not available in this build\n"); }
// Each runner entry ignores its arguments and returns what subcommand_unavailable gives for
// "test".
Result<int> run_cargo_test(ToolArgs, const ToolFlags&) { return subcommand_unavailable("test"); }
Result<int> run_go_test(ToolArgs, const ToolFlags&) { return subcommand_unavailable("test"); }
Result<int> run_pytest(ToolArgs, const ToolFlags&) { return subcommand_unavailable("test"); }
Result<int> run_vitest(ToolArgs, std::string_view, const ToolFlags&) {
  return subcommand_unavailable("test");
}

}  // namespace vesk
