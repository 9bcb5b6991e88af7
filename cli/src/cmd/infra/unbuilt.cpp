// Stands in for the infrastructure tools until they are built.
#include <fmt/format.h>

#include "cmd/dispatch/unavailable.hpp"
#include "cmd/infra/infra_entries.hpp"

namespace vesk {

void print_infra_help() { fmt::print("vesk infra is not available in this build\n"); }
Result<int> run_aws(ToolArgs, const ToolFlags&) { return subcommand_unavailable("infra"); }
Result<int> run_curl(ToolArgs, const ToolFlags&) { return subcommand_unavailable("infra"); }
Result<int> run_gh(ToolArgs, const ToolFlags&) { return subcommand_unavailable("infra"); }
Result<int> run_wget(ToolArgs, const ToolFlags&) { return subcommand_unavailable("infra"); }

}  // namespace vesk
