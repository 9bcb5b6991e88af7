#pragma once

// The handlers the dispatcher routes to. Each takes the arguments after its subcommand
// word as a borrowed list and returns an exit code or an error value.

#include <optional>
#include <span>
#include <string>

#include "util/error.hpp"

namespace vesk {

using SubcommandArgs = std::span<const std::string>;

// Agent integration.
Result<int> run_agents(SubcommandArgs args);
Result<int> run_init(SubcommandArgs args);
Result<int> run_rewrite(SubcommandArgs args);

// Session insights.
Result<int> run_discover(SubcommandArgs args);
Result<int> run_learn(SubcommandArgs args);
Result<int> run_stats(SubcommandArgs args, std::optional<double> cost_per_mtok);

// Commands that read their own flags.
Result<int> run_lint(SubcommandArgs args, bool analytics_enabled);
Result<int> run_log(SubcommandArgs args, bool analytics_enabled);

// The tool-command arms: shared help, flag and unknown-tool handling, then a tool entry.
Result<int> run_file_arm(SubcommandArgs args, bool analytics_enabled);
Result<int> run_test_arm(SubcommandArgs args, bool analytics_enabled);
Result<int> run_build_arm(SubcommandArgs args, bool analytics_enabled);
Result<int> run_infra_arm(SubcommandArgs args, bool analytics_enabled);
Result<int> run_pkg_arm(SubcommandArgs args, bool analytics_enabled);
Result<int> run_git_arm(SubcommandArgs args, bool analytics_enabled);

}  // namespace vesk
