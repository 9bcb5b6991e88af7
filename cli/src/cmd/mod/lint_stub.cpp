// Placeholder until the lint command lands.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

Result<int> run_lint(SubcommandArgs, bool) { return subcommand_unavailable("lint"); }

}  // namespace vesk
