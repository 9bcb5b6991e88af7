#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// The words after "stats", read as whole arguments; the first word no flag claims is kept
// in `unknown` so the command can refuse it.
struct StatsOptions {
  bool help = false;
  bool cost = false;  // the deprecated "--cost"
  bool clear = false;
  bool verbose = false;
  bool json = false;                 // "--format json" or "--json"
  std::optional<std::string> since;  // the raw "--since" text
  bool since_given = false;          // "--since" was written, with a value or not
  // A "--format" without one of its values ("json", "text"): the word given, empty when none.
  std::optional<std::string> invalid_format;
  std::optional<std::string> unknown;
};

// The value of `name`: the next word after a bare `name`, or the rest after "`name`=";
// the first matching word decides.
std::optional<std::string> option_value(std::span<const std::string> args,
                                        std::string_view name);

// The words stats reads: flags alone, and flags followed by a value (or joined to it by "=").
inline constexpr std::array<std::string_view, 7> STATS_BARE_FLAGS = {
    "-h", "--help", "--cost", "--clear", "-v", "--verbose", "--json"};
inline constexpr std::array<std::string_view, 2> STATS_VALUE_FLAGS = {"--format", "--since"};

StatsOptions parse_stats_options(std::span<const std::string> args);

// The custom input cost when it is usable (finite and not negative; -0 reads as 0).
std::optional<double> usable_cost_rate(std::optional<double> rate);

inline constexpr double STANDARD_COST_PER_MTOK = 3.0;

}  // namespace vesk
