// Placeholder until the subcommand dispatcher lands.
#include <array>

#include "cmd/mod/dispatcher.hpp"

namespace vesk {

// A linear, case-sensitive exact match against the fifteen words; "Log" or "logs" is not known.
bool is_known_subcommand(std::string_view word) {
  constexpr std::array<std::string_view, 15> words = {
      "agents", "build", "completions", "discover", "file", "git", "infra", "init",
      "learn",  "lint",  "log",         "pkg",      "rewrite", "stats", "test"};
  for (auto w : words) {
    if (w == word) return true;
  }
  return false;
}

// Fails with the word in the message for every word, known or not; the arguments and options are
// not read.
Result<int> dispatch_subcommand(const std::string& word, std::vector<std::string>,
                                const GlobalOptions&) {
  return fail("vesk " + word + " is not available in this build");
}

}  // namespace vesk
