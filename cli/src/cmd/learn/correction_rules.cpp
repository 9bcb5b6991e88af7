#include "cmd/learn/correction_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <utf8proc.h>

#include "util/utf8.hpp"
#include "util/white_space.hpp"
#include "util/ascii_case.hpp"

namespace vesk {
namespace {

constexpr std::size_t LEVENSHTEIN_MAX_CHARS = 500;
constexpr std::size_t LEVENSHTEIN_MAX_LENGTH_GAP = 10;
constexpr std::size_t ERROR_PROBE_BYTES = 1024;
constexpr std::size_t DENIAL_PROBE_BYTES = 512;

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first `limit` + 1 scalar values at most; a byte that is not UTF-8 counts as one
// character of its own (kept apart from every scalar value).
std::vector<char32_t> leading_chars(std::string_view text, std::size_t limit) {
  std::vector<char32_t> chars;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size() && chars.size() <= limit) {
    utf8proc_int32_t code_point = -1;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
    if (length <= 0 || code_point < 0) {
      chars.push_back(0x110000 + bytes[i]);
      ++i;
      continue;
    }
    chars.push_back(static_cast<char32_t>(code_point));
    i += static_cast<std::size_t>(length);
  }
  return chars;
}

// "0 failed" as a count of its own: "10 failed" still reports failures.
bool reports_zero_failed(std::string_view lower) {
  for (std::size_t at = lower.find("0 failed"); at != std::string_view::npos;
       at = lower.find("0 failed", at + 1)) {
    if (at == 0 || !is_digit(lower[at - 1])) return true;
  }
  return false;
}

// "Exit code" anywhere, unless it reports status 0 ("Exit code: 0" heads every successful
// shell result of Codex).
bool reports_failing_exit_code(std::string_view text) {
  constexpr std::string_view MARK = "Exit code";
  for (std::size_t at = text.find(MARK); at != std::string_view::npos; at = text.find(MARK, at + 1)) {
    std::size_t i = at + MARK.size();
    while (i < text.size() && (text[i] == ':' || text[i] == ' ')) ++i;
    std::size_t digits_end = i;
    while (digits_end < text.size() && is_digit(text[digits_end])) ++digits_end;
    bool zero = digits_end > i &&
                text.substr(i, digits_end - i).find_first_not_of('0') == std::string_view::npos;
    if (!zero) return true;
  }
  return false;
}

bool is_flag(std::string_view word) { return word.starts_with('-'); }

using Words = std::vector<std::string_view>;

// A mistyped word: a few edits away, and fewer edits than the shorter word has characters
// ("a" and "b" are two different words, not a typo of each other).
bool is_typo_of(std::string_view typed, std::string_view meant) {
  std::size_t distance = levenshtein_bounded(typed, meant);
  std::size_t shorter = std::min(typed.size(), meant.size());
  return distance <= 2 && distance < shorter;
}

// The word changes that turn a failed command into its fix, found by a word-level edit
// distance in which a word may only be replaced by a typo of it or a flag by another flag.
struct WordChanges {
  std::size_t typos = 0;
  std::size_t flags_swapped = 0;
  std::vector<std::string_view> added;
  std::vector<std::string_view> dropped;
  bool program_kept = true;  // the first words and the subcommands are paired with each other
};

bool replaceable(std::string_view failed, std::string_view fixed) {
  return failed == fixed || is_typo_of(failed, fixed) || (is_flag(failed) && is_flag(fixed));
}

// Commands longer than this are not aligned word by word (the matrix stays small).
constexpr std::size_t ALIGN_MAX_WORDS = 64;

std::optional<WordChanges> word_changes(const Words& failed, const Words& fixed) {
  if (failed.size() > ALIGN_MAX_WORDS || fixed.size() > ALIGN_MAX_WORDS) return std::nullopt;
  constexpr std::size_t NEVER = 1000;
  std::size_t rows = failed.size() + 1;
  std::size_t columns = fixed.size() + 1;
  std::vector<std::size_t> cost(rows * columns, NEVER);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return cost[i * columns + j]; };
  for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j < columns; ++j) at(0, j) = j;
  for (std::size_t i = 1; i < rows; ++i) {
    for (std::size_t j = 1; j < columns; ++j) {
      std::size_t best = std::min(at(i - 1, j), at(i, j - 1)) + 1;
      if (replaceable(failed[i - 1], fixed[j - 1])) {
        best = std::min(best, at(i - 1, j - 1) + (failed[i - 1] == fixed[j - 1] ? 0 : 1));
      }
      at(i, j) = best;
    }
  }
  WordChanges changes;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (failed, fixed) word positions paired
  std::size_t i = failed.size();
  std::size_t j = fixed.size();
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && replaceable(failed[i - 1], fixed[j - 1]) &&
        at(i, j) == at(i - 1, j - 1) + (failed[i - 1] == fixed[j - 1] ? 0 : 1)) {
      --i;
      --j;
      pairs.emplace_back(i, j);
      if (failed[i] == fixed[j]) continue;
      if (i > 0 && is_flag(failed[i]) && is_flag(fixed[j])) {
        ++changes.flags_swapped;
      } else {
        ++changes.typos;
      }
    } else if (j > 0 && at(i, j) == at(i, j - 1) + 1) {
      changes.added.push_back(fixed[--j]);
    } else {
      changes.dropped.push_back(failed[--i]);
    }
  }
  auto paired = [&](std::size_t position) {
    return std::ranges::find(pairs, std::pair{position, position}) != pairs.end();
  };
  changes.program_kept = paired(0);
  // The subcommand (a second word that is no flag) stays the same word, or a typo of it.
  if (changes.program_kept && failed.size() >= 2 && fixed.size() >= 2 && !is_flag(failed[1]) && !is_flag(fixed[1])) {
    changes.program_kept = paired(1);
  }
  return changes;
}

// Earlier Gemini CLI releases headed every shell result with fields, "Error: (none)" among
// them when there was no error: that line says nothing failed.
void drop_empty_error_fields(std::string& lower) {
  constexpr std::string_view EMPTY_FIELD = "error: (none)";
  for (std::size_t at = lower.find(EMPTY_FIELD); at != std::string::npos; at = lower.find(EMPTY_FIELD, at)) {
    lower.erase(at, EMPTY_FIELD.size());
  }
}

}  // namespace

std::string_view pattern_type_name(PatternType type) {
  switch (type) {
    case PatternType::FlagTypo: return "FlagTypo";
    case PatternType::MissingSeparator: return "MissingSeparator";
    case PatternType::WrongFlag: return "WrongFlag";
    case PatternType::MissingArg: return "MissingArg";
  }
  return {};
}

std::string_view pattern_type_label(PatternType type) {
  switch (type) {
    case PatternType::FlagTypo: return "Typo";
    case PatternType::MissingSeparator: return "Missing separator";
    case PatternType::WrongFlag: return "Wrong flag";
    case PatternType::MissingArg: return "Missing argument";
  }
  return {};
}

std::vector<std::string_view> command_words(std::string_view command) {
  std::vector<std::string_view> words;
  std::string_view rest = trim_start_white_space(command);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && white_space_length(rest.substr(end)) == 0) {
      ++end;
      while (end < rest.size() && !is_char_boundary(rest, end)) ++end;
    }
    words.push_back(rest.substr(0, end));
    rest = trim_start_white_space(rest.substr(end));
  }
  return words;
}

std::string command_key(std::string_view command) {
  std::vector<std::string_view> words = command_words(command);
  std::string key;
  for (std::size_t i = 0; i < words.size() && i < 3; ++i) {
    if (i > 0) key.push_back(' ');
    key += words[i];
  }
  return key;
}

std::size_t levenshtein_bounded(std::string_view a, std::string_view b) {
  std::vector<char32_t> left = leading_chars(a, LEVENSHTEIN_MAX_CHARS);
  std::vector<char32_t> right = leading_chars(b, LEVENSHTEIN_MAX_CHARS);
  std::size_t gap = left.size() > right.size() ? left.size() - right.size() : right.size() - left.size();
  if (left.size() > LEVENSHTEIN_MAX_CHARS || right.size() > LEVENSHTEIN_MAX_CHARS) {
    return std::max(gap, LEVENSHTEIN_MAX_LENGTH_GAP + 1);
  }
  if (gap > LEVENSHTEIN_MAX_LENGTH_GAP) return gap;
  std::vector<std::size_t> previous(right.size() + 1);
  std::vector<std::size_t> current(right.size() + 1);
  for (std::size_t j = 0; j <= right.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= left.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= right.size(); ++j) {
      std::size_t substitution = previous[j - 1] + (left[i - 1] == right[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[right.size()];
}

bool is_error_output(std::string_view text) {
  std::string_view cut = cut_on_char_boundary(text, ERROR_PROBE_BYTES);
  std::string lower = ascii_lower(cut);
  drop_empty_error_fields(lower);
  if (lower.size() >= 6 &&
      (lower.starts_with("error:") || lower.starts_with("error[") || lower.starts_with("fatal:"))) {
    return true;
  }
  constexpr std::array<std::string_view, 8> MARKERS = {
      "\nerror:", "\nerror[", ": error:", ": error[", "not found", "no such file",
      "permission denied", "command not found"};
  for (std::string_view marker : MARKERS) {
    if (contains(lower, marker)) return true;
  }
  if (contains(lower, "failed") && !reports_zero_failed(lower)) return true;
  return reports_failing_exit_code(cut);
}

bool is_denied_output(std::string_view text) {
  std::string lower = ascii_lower(cut_on_char_boundary(text, DENIAL_PROBE_BYTES));
  // Permission refusals and interruptions of the six agents: the command never ran, or
  // was stopped by the user, so its result says nothing about the command.
  constexpr std::array<std::string_view, 12> DENIALS = {
      "has been denied", "user denied", "aborted by user", "user rejected",
      "permission was denied by user", "want to proceed with this tool use",
      "interrupted by user", "rejected by user", "tool use was rejected",
      "cancelled by user", "canceled by user", "denied by the user"};
  return std::any_of(DENIALS.begin(), DENIALS.end(),
                     [&](std::string_view denial) { return contains(lower, denial); });
}

std::optional<PatternType> classify_correction(std::string_view failed, std::string_view fixed) {
  Words failed_words = command_words(failed);
  Words fixed_words = command_words(fixed);
  if (failed_words.empty() || fixed_words.empty() || failed_words == fixed_words) return std::nullopt;
  auto changes = word_changes(failed_words, fixed_words);
  if (!changes || !changes->program_kept) return std::nullopt;
  // Only a flag may be dropped: the tool refused it. A dropped argument makes another command.
  bool dropped_flags_only = std::ranges::all_of(changes->dropped, [](std::string_view word) { return is_flag(word); });
  if (!dropped_flags_only) return std::nullopt;
  if (!changes->added.empty()) {
    bool only_separator = changes->added.size() == 1 && changes->added.front() == "--" && changes->typos == 0 &&
                          changes->flags_swapped == 0 && changes->dropped.empty();
    return only_separator ? PatternType::MissingSeparator : PatternType::MissingArg;
  }
  if (changes->flags_swapped > 0 || !changes->dropped.empty()) return PatternType::WrongFlag;
  return PatternType::FlagTypo;
}

}  // namespace vesk
