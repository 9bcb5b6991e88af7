// Placeholder until the agent-integration commands land.
#include "cmd/mod/handlers.hpp"
#include "cmd/mod/unavailable.hpp"

namespace vesk {

Result<int> run_agents(SubcommandArgs) { return subcommand_unavailable("agents"); }
Result<int> run_init(SubcommandArgs) { return subcommand_unavailable("init"); }
Result<int> run_rewrite(SubcommandArgs) { return subcommand_unavailable("rewrite"); }

}  // namespace vesk
