// Stands in for the command until it is built.
#include "cmd/dispatch/handlers.hpp"
#include "cmd/dispatch/unavailable.hpp"

namespace vesk {

Result<int> run_stats(SubcommandArgs, std::optional<double>) {
  return subcommand_unavailable("stats");
}

}  // namespace vesk
