// Placeholders until the tool-command arms land, one per tool subsystem.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

// Each arm ignores its arguments and its flag and returns the shared unavailable result, naming
// its own tool subsystem.
Result<int> run_file_arm(SubcommandArgs, bool) { return subcommand_unavailable("file"); }
Result<int> run_test_arm(SubcommandArgs, bool) { return subcommand_unavailable("test"); }
Result<int> run_build_arm(SubcommandArgs, bool) { return subcommand_unavailable("build"); }
Result<int> run_infra_arm(SubcommandArgs, bool) { return subcommand_unavailable("infra"); }
Result<int> run_pkg_arm(SubcommandArgs, bool) { return subcommand_unavailable("pkg"); }
Result<int> run_git_arm(SubcommandArgs, bool) { return subcommand_unavailable("git"); }

}  // namespace vesk
