#pragma once

// The fixed rule table: which developer commands have a vesk command that does the same
// thing (same program, same files, same success or failure) with a compact output.

#include <cstddef>
#include <span>
#include <string_view>

#include "cmd/rewrite/rewrite_category.hpp"

namespace vesk {

// Word lists are written as their words separated by single blanks.
struct RewriteRule {
  std::string_view prefix;
  std::string_view replacement;
  // Any of these before "--" (alone or as "flag=value") means the vesk command would not
  // do the same thing: no rewrite.
  std::string_view skip_flags = {};
  // Words the target command takes as its own anywhere on the line, "--" or not.
  std::string_view reserved_words = {};
  // Letters that refuse a short-option cluster ("-il" holds "l").
  std::string_view refused_short_letters = {};
  // Where a cargo "+toolchain" word goes, counted in replacement words; 0 refuses one,
  // because the target command puts its own words between "cargo" and the user's.
  std::size_t toolchain_slot = 0;
  // The target command treats an empty argument list differently from the tool.
  bool needs_argument = false;
  // An operand "REV:PATH" asks for a file's content: no rewrite.
  bool refuses_file_in_revision = false;
};

struct RuleTable {
  RewriteCategory category;
  std::span<const RewriteRule> rules;
};

// Consulted in this order, each table top to bottom; a longer prefix stands first.
std::span<const RuleTable> rewrite_rule_tables();

// Flags with which a test runner, linter or build tool prints a machine format or a listing
// in place of its report ("--json", "--listTests", "--collect-only", cargo's libtest "--list"):
// the agent asked for what the tool prints for them, so such a line stays as written. Each
// counts alone or as "flag=value", wherever it stands on the line.
std::string_view machine_form_flags();

// Options whose value names an output form ("--reporter=json", "--format json"), and the
// values that are machine formats.
std::string_view output_form_options();
std::string_view machine_format_values();

// Commands left alone on every path: the vesk command would not check the same way.
std::span<const std::string_view> exempt_prefixes();

// Variables that may stand before a rewritten command: they change neither which program
// runs nor what it runs.
std::span<const std::string_view> harmless_assignment_names();

// Calls `visit` with each blank-separated word of a table entry.
template <class Visit>
constexpr void for_each_rule_word(std::string_view words, Visit visit) {
  while (!words.empty()) {
    std::size_t blank = words.find(' ');
    visit(words.substr(0, blank));
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
}

}  // namespace vesk
