#pragma once

// vesk's own measurements of how much its summaries save per kind of command, read from the
// analytics store that every run through vesk records into.

#include <vector>

#include "cmd/discover/discover_tally.hpp"

namespace vesk {

// The kinds vesk has measured (runs with raw tokens recorded), with tokens saved over raw
// tokens. Empty when the store does not exist yet; a store that cannot be read is a warning
// on standard error and gives no measurements.
std::vector<KindReduction> measured_reductions();

}  // namespace vesk
