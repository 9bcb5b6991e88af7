// Stands in for the package managers until they are built.
#include <fmt/format.h>

#include "cmd/dispatch/unavailable.hpp"
#include "cmd/pkg/pkg_entries.hpp"

namespace vesk {

void print_pkg_help() { fmt::print("vesk pkg is not available in this build\n"); }
Result<int> run_npm(ToolArgs, const ToolFlags&) { return subcommand_unavailable("pkg"); }
Result<int> run_pnpm(ToolArgs, const ToolFlags&) { return subcommand_unavailable("pkg"); }
Result<int> run_pip(ToolArgs, const ToolFlags&) { return subcommand_unavailable("pkg"); }
Result<int> run_pkg_cargo(ToolArgs, const ToolFlags&) { return subcommand_unavailable("pkg"); }

}  // namespace vesk
