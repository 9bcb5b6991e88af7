/*
 * Reads stats arguments by searching the whole word list for each flag separately, so order and
 * repeats do not matter. Value flags take either the next word or the text after "=". A separate
 * scan then records the first word that no flag accounts for, skipping the words consumed as
 * values.
 */
#include "cmd/stats/stats_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "util/usage_error.hpp"

namespace vesk {
namespace {

bool has_word(std::span<const std::string> args, std::string_view word) {
  return std::ranges::find(args, word) != args.end();
}

constexpr auto& BARE_FLAGS = STATS_BARE_FLAGS;
constexpr auto& VALUE_FLAGS = STATS_VALUE_FLAGS;

// True for "--since=7d" and also for "--since=" with nothing after it; a lone "--since" is handled
// by the caller.
bool is_value_flag_with_value(std::string_view word) {
  return std::ranges::any_of(VALUE_FLAGS, [&](std::string_view flag) {
    return word.size() > flag.size() && word.starts_with(flag) && word[flag.size()] == '=';
  });
}

// The first word that is neither a flag of stats nor the value of one.
std::optional<std::string> first_unknown_word(std::span<const std::string> args) {
  // A bare value flag also consumes the word after it, so "--since 7d" never reports "7d" as
  // unknown. A value flag as the last word just ends the loop.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (std::ranges::find(VALUE_FLAGS, word) != VALUE_FLAGS.end()) {
      ++i;
      continue;
    }
    if (std::ranges::find(BARE_FLAGS, word) != BARE_FLAGS.end() || is_value_flag_with_value(word) ||
        is_global_switch(word)) {
      continue;
    }
    return std::string(word);
  }
  return std::nullopt;
}

}  // namespace

// A bare name as the last word gives nullopt, while "--since=" gives an empty string.
std::optional<std::string> option_value(std::span<const std::string> args,
                                        std::string_view name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (word == name) {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
    if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
      return std::string(word.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

StatsOptions parse_stats_options(std::span<const std::string> args) {
  StatsOptions options;
  options.help = has_word(args, "-h") || has_word(args, "--help");
  options.cost = has_word(args, "--cost");
  options.clear = has_word(args, "--clear");
  options.verbose = has_word(args, "-v") || has_word(args, "--verbose");
  // "--json" turns JSON on whatever --format says, so "--format=text --json" still gives JSON.
  options.json = option_value(args, "--format") == "json" || has_word(args, "--json");
  options.since = option_value(args, "--since");
  options.since_given = std::ranges::any_of(
      args, [](std::string_view word) { return word == "--since" || word.starts_with("--since="); });
  // A "--format" with no value at all stores an empty string as invalid_format, which run_stats
  // still refuses.
  if (has_word(args, "--format") || std::ranges::any_of(args, [](std::string_view word) {
        return word.starts_with("--format=");
      })) {
    std::optional<std::string> format = option_value(args, "--format");
    if (format != "json" && format != "text") options.invalid_format = format.value_or("");
  }
  options.unknown = first_unknown_word(args);
  return options;
}

// -0.0 compares equal to 0, so it comes back as +0.0; NaN, infinities and negatives give nullopt.
std::optional<double> usable_cost_rate(std::optional<double> rate) {
  if (!rate || !std::isfinite(*rate) || *rate < 0) return std::nullopt;
  return *rate == 0 ? 0.0 : *rate;
}

}  // namespace vesk
