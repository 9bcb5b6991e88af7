#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/error.hpp"
#include "util/sqlite.hpp"

namespace vesk {

// Runs every query of the report (totals, daily, breakdowns, tiers, top commands) and
// returns the pretty-printed document with its final line break; nothing is printed when a
// query fails.
Result<std::string> build_stats_json_report(sqlite::Connection& db,
                                            std::optional<std::int64_t> cutoff,
                                            std::optional<double> custom_rate);

// Dollars rounded to cents, halves away from zero.
double round_to_cents(double dollars);

}  // namespace vesk
