// Placeholder until the session-insight commands land.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

Result<int> run_discover(SubcommandArgs) { return subcommand_unavailable("discover"); }
Result<int> run_learn(SubcommandArgs) { return subcommand_unavailable("learn"); }
Result<int> run_stats(SubcommandArgs, std::optional<double>) {
  return subcommand_unavailable("stats");
}

}  // namespace vesk
