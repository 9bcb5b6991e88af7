#pragma once

// The tests `vesk learn` applies to shell calls: whether a result reads as an error or as the
// user refusing the command, how far apart two commands are, and what kind of mistake a
// failed command and its successful neighbour differ by.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/learn/fix_safety.hpp"

namespace vesk {

// The order is fixed: the JSON report writes the names, the text reports the labels.
enum class PatternType { FlagTypo, MissingSeparator, WrongFlag, MissingArg };

std::string_view pattern_type_name(PatternType type);   // "FlagTypo", ...
std::string_view pattern_type_label(PatternType type);  // "Typo", ...

struct LearnedCorrection {
  std::string failed_command;
  std::string successful_command;
  std::string error_output;
  std::vector<std::string> sessions;
  std::size_t occurrences = 0;
  PatternType pattern_type = PatternType::FlagTypo;
  // Why the fix may not become a rule; none when it may.
  std::optional<FixRisk> risk{};
};

// Words split at runs of Unicode white space, empty words dropped.
std::vector<std::string_view> command_words(std::string_view command);

// The first three words joined by single spaces: commands that agree there count as one.
std::string command_key(std::string_view command);

// Edit distance over Unicode scalar values that never looks past 501 characters and never
// fills a matrix for lengths more than 10 apart: such texts are reported at least 11 apart.
std::size_t levenshtein_bounded(std::string_view a, std::string_view b);

// Whether a tool result reads as an error; looks at the first 1024 bytes only.
bool is_error_output(std::string_view text);

// Whether a failed result says the agent's user refused the command (nothing to learn);
// looks at the first 512 bytes only.
bool is_denied_output(std::string_view text);

// The kind of mistake that turns `failed` into `fixed`, or none when they differ otherwise.
// Whether the fix may be taught is `fix_risk`'s question.
std::optional<PatternType> classify_correction(std::string_view failed, std::string_view fixed);

}  // namespace vesk
