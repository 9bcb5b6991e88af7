// Placeholder until the agent-integration commands land.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

Result<int> run_agents(Arguments) { return subcommand_unavailable("agents"); }
Result<int> run_init(Arguments) { return subcommand_unavailable("init"); }
Result<int> run_rewrite(Arguments) { return subcommand_unavailable("rewrite"); }

}  // namespace vesk
