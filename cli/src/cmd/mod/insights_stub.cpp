// Placeholder until the session-insight commands land.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

Result<int> run_discover(Arguments) { return subcommand_unavailable("discover"); }
Result<int> run_learn(Arguments) { return subcommand_unavailable("learn"); }
Result<int> run_stats(Arguments, std::optional<double>) { return subcommand_unavailable("stats"); }

}  // namespace vesk
