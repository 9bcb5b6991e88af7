#pragma once

// The failure blocks of jest's and vitest's text reporters: "  ● suite › test" (jest) and
// " FAIL  file > suite > test" (vitest), each with its message, expected and received values
// and where it failed; jest's "  ● Console" blocks (what tests logged) are no failures.

#include <string_view>
#include <vector>

#include "output/records.hpp"

namespace vesk {

struct RunnerTextFailures {
  std::vector<TestEntry> tests;   // failed tests, named as the JSON report names them
  std::vector<TestEntry> suites;  // test files that could not run, named by their path
  // vitest's errors outside any test ("Unhandled Errors"), named "Uncaught Exception: Error: x"
  std::vector<TestEntry> outside;
};

RunnerTextFailures read_runner_failure_blocks(std::string_view text);

}  // namespace vesk
