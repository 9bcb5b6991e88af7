// Stands in for the command until it is built.
#include "cmd/dispatch/handlers.hpp"
#include "cmd/dispatch/unavailable.hpp"

namespace vesk {

Result<int> run_init(SubcommandArgs) { return subcommand_unavailable("init"); }

}  // namespace vesk
