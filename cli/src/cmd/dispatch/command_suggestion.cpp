/*
 * Suggests a subcommand word for a mistyped one by bounded edit distance against every subcommand
 * name and the help word. The unknown-word message is built around that suggestion.
 */
#include "cmd/dispatch/command_suggestion.hpp"

#include <fmt/format.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/learn/correction_rules.hpp"
#include "util/display_name.hpp"

namespace vesk {

std::optional<std::string_view> closest_command(std::string_view word) {
  // The limit is the smaller of two and one less than the word's length: "ls" allows 1 edit and
  // "x" allows 0. best_distance starts one past the limit, so only a name within it is kept, and
  // the strict comparison keeps the first name found at the best distance.
  const std::size_t allowed = std::min<std::size_t>(2, word.size() > 1 ? word.size() - 1 : 0);
  std::optional<std::string_view> best;
  std::size_t best_distance = allowed + 1;
  auto consider = [&](std::string_view name) {
    std::size_t distance = levenshtein_bounded(word, name);
    if (distance < best_distance) {
      best_distance = distance;
      best = name;
    }
  };
  for (std::string_view name : SUBCOMMAND_NAMES) consider(name);
  consider(HELP_WORD);
  return best;
}

std::string unknown_command_or_file(std::string_view word) {
  std::string text = fmt::format("unknown command or file '{}'", display_name(word));
  if (std::optional<std::string_view> meant = closest_command(word)) {
    text += fmt::format(" (did you mean '{}'?)", *meant);
  }
  return text;
}

}  // namespace vesk
