/*
 * Splits the git arm's arguments into git's leading global flags, the git subcommand and that
 * subcommand's arguments. The scan runs from the front and stops at the first word that is neither
 * a known git global flag nor one of vesk's global switches. Flags that take a separate value
 * carry the next word along, and attached-value and lone flags are kept as one word.
 */
#include "cmd/dispatch/git_global_flags.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "util/usage_error.hpp"

namespace vesk {
namespace {

constexpr std::array<std::string_view, 4> FLAGS_WITH_VALUE = {"-C", "-c", "--git-dir",
                                                              "--work-tree"};
constexpr std::array<std::string_view, 3> ATTACHED_VALUE_PREFIXES = {"--git-dir=",
                                                                     "--work-tree=", "-c="};
constexpr std::array<std::string_view, 4> LONE_FLAGS = {"--bare", "--no-pager",
                                                        "--no-optional-locks",
                                                        "--no-replace-objects"};

bool is_one(std::span<const std::string_view> table, std::string_view word) {
  return std::ranges::find(table, word) != table.end();
}

bool has_attached_value(std::string_view word) {
  return std::ranges::any_of(ATTACHED_VALUE_PREFIXES,
                             [&](std::string_view prefix) { return word.starts_with(prefix); });
}

}  // namespace

GitCommandLine split_git_global_flags(std::span<const std::string> args) {
  GitCommandLine line;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& word = args[i];
    if (is_one(FLAGS_WITH_VALUE, word)) {
      line.global_flags.push_back(word);
      // A value flag as the last word is kept alone; i then passes the end and the loop stops, so
      // ["-C"] gives one flag and no subcommand.
      if (i + 1 < args.size()) line.global_flags.push_back(args[i + 1]);
      i += 2;
    } else if (has_attached_value(word) || is_one(LONE_FLAGS, word)) {
      line.global_flags.push_back(word);
      ++i;
    } else if (is_global_switch(word)) {
      ++i;  // vesk's own, read by main wherever it stands before the subcommand
    } else {
      break;
    }
  }
  // The stopping word becomes the subcommand even if it starts with "-", and every later word
  // passes through untouched.
  if (i < args.size()) {
    line.subcommand = args[i];
    line.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  }
  return line;
}

}  // namespace vesk
