// Stands in for the JavaScript linters until they are built.
#include "cmd/dispatch/unavailable.hpp"
#include "cmd/lint/lint_entries.hpp"

namespace vesk {

// Each of these five entry points ignores its arguments and flags and reports its "lint"
// subcommand as unavailable through subcommand_unavailable.
Result<int> run_biome(ToolArgs, const ToolFlags&) { return subcommand_unavailable("lint biome"); }
Result<int> run_dprint(ToolArgs, const ToolFlags&) { return subcommand_unavailable("lint dprint"); }
Result<int> run_eslint(ToolArgs, const ToolFlags&) { return subcommand_unavailable("lint eslint"); }
Result<int> run_oxlint(ToolArgs, const ToolFlags&) { return subcommand_unavailable("lint oxlint"); }
Result<int> run_prettier(ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("lint prettier");
}

}  // namespace vesk
