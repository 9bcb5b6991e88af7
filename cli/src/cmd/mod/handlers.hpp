#pragma once

// The handlers the dispatcher routes to. Each takes the arguments after its subcommand
// word as a borrowed list and returns an exit code or an error value.

#include <optional>
#include <span>
#include <string>

#include "util/error.hpp"

namespace vesk {

using Arguments = std::span<const std::string>;

// Agent integration.
Result<int> run_agents(Arguments args);
Result<int> run_init(Arguments args);
Result<int> run_rewrite(Arguments args);

// Session insights.
Result<int> run_discover(Arguments args);
Result<int> run_learn(Arguments args);
Result<int> run_stats(Arguments args, std::optional<double> cost_per_mtok);

// Commands that read their own flags.
Result<int> run_lint(Arguments args, bool analytics_enabled);
Result<int> run_log(Arguments args, bool analytics_enabled);

// The tool-command arms: shared help, flag and unknown-tool handling, then a tool entry.
Result<int> run_file_arm(Arguments args, bool analytics_enabled);
Result<int> run_test_arm(Arguments args, bool analytics_enabled);
Result<int> run_build_arm(Arguments args, bool analytics_enabled);
Result<int> run_infra_arm(Arguments args, bool analytics_enabled);
Result<int> run_pkg_arm(Arguments args, bool analytics_enabled);
Result<int> run_git_arm(Arguments args, bool analytics_enabled);

}  // namespace vesk
