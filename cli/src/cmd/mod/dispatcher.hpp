#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vesk {

// What main hands the dispatcher.
struct GlobalOptions {
  std::optional<double> cost_per_mtok;
  bool analytics_enabled = true;
};

// True exactly for the fifteen subcommand words.
bool is_known_subcommand(std::string_view word);

// Runs a subcommand with the arguments after its word; returns its exit code (0 to 255).
Result<int> dispatch_subcommand(const std::string& word, std::vector<std::string> args,
                                const GlobalOptions& options);

}  // namespace vesk
