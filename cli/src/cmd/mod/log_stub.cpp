// Placeholder until the log command lands.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

Result<int> run_log(SubcommandArgs, bool) { return subcommand_unavailable("log"); }

}  // namespace vesk
