#pragma once

#include "cmd/dispatch/handlers.hpp"

namespace vesk {

// `vesk rewrite --hook [--agent NAME]`: answers an agent's pre-tool-use hook. Always
// exit status 0; diagnostics go only to the hook log.
Result<int> run_hook_mode(SubcommandArgs args);

}  // namespace vesk
