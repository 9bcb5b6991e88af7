#pragma once

// The options of `vesk learn` and its help text.

#include <cstddef>
#include <optional>
#include <string_view>

#include "cmd/dispatch/handlers.hpp"
#include "cmd/sessions/session_model.hpp"

namespace vesk {

struct LearnOptions {
  SessionTime since;
  std::optional<AgentKind> agent;  // none: every agent
  std::size_t min_occurrences = 3;
  bool json = false;
  bool generate = false;
  bool dry_run = false;
};

extern const std::string_view LEARN_HELP;

// True when any argument asks for help.
bool learn_help_requested(SubcommandArgs args);

// Later options override earlier ones; the default window is the last seven days from `now`.
Result<LearnOptions> parse_learn_options(SubcommandArgs args, SessionTime now);

}  // namespace vesk
