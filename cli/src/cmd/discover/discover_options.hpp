#pragma once

// The command line of vesk discover.

#include <optional>
#include <string>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/sessions/session_model.hpp"
#include "util/error.hpp"

namespace vesk {

struct DiscoverOptions {
  SessionTime since;
  std::optional<AgentKind> agent;  // none: every agent
  bool latest_only = false;
  bool json = false;
  bool debug = false;
  bool help = false;
};

// `debug` starts from the process-wide switch; "--debug" turns both on.
Result<DiscoverOptions> parse_discover_options(SubcommandArgs args, SessionTime now);

std::string discover_help();

}  // namespace vesk
