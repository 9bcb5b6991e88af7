#include "cmd/stats/stats_options.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

bool has_word(std::span<const std::string> args, std::string_view word) {
  return std::ranges::find(args, word) != args.end();
}

}  // namespace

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
  options.json = option_value(args, "--format") == "json";
  options.since = option_value(args, "--since");
  return options;
}

std::optional<double> usable_cost_rate(std::optional<double> rate) {
  if (!rate || !std::isfinite(*rate) || *rate < 0) return std::nullopt;
  return *rate == 0 ? 0.0 : *rate;
}

}  // namespace vesk
