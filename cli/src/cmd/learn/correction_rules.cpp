#include "cmd/learn/correction_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <utf8proc.h>

#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr std::size_t LEVENSHTEIN_MAX_CHARS = 500;
constexpr std::size_t LEVENSHTEIN_MAX_LENGTH_GAP = 10;
constexpr std::size_t ERROR_PROBE_BYTES = 1024;
constexpr std::size_t DENIAL_PROBE_BYTES = 512;

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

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

PatternType close_kind(const std::vector<std::string_view>& failed, const std::vector<std::string_view>& fixed) {
  if (fixed.size() < failed.size()) return PatternType::FlagTypo;
  if (fixed.size() > failed.size()) return PatternType::MissingArg;
  std::optional<std::size_t> only_difference;
  for (std::size_t k = 0; k < failed.size(); ++k) {
    if (failed[k] == fixed[k]) continue;
    if (only_difference) return PatternType::FlagTypo;
    only_difference = k;
  }
  std::size_t k = only_difference.value_or(0);
  return is_flag(failed[k]) || is_flag(fixed[k]) ? PatternType::WrongFlag : PatternType::FlagTypo;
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
  constexpr std::array<std::string_view, 5> DENIALS = {
      "has been denied", "user denied", "aborted by user", "user rejected",
      "permission was denied by user"};
  return std::any_of(DENIALS.begin(), DENIALS.end(),
                     [&](std::string_view denial) { return contains(lower, denial); });
}

std::optional<PatternType> classify_correction(std::string_view failed, std::string_view fixed) {
  std::vector<std::string_view> failed_words = command_words(failed);
  std::vector<std::string_view> fixed_words = command_words(fixed);
  if (failed_words.empty() || fixed_words.empty() || failed_words == fixed_words) return std::nullopt;
  if (failed_words.front() != fixed_words.front()) {
    if (levenshtein_bounded(failed_words.front(), fixed_words.front()) <= 2) return PatternType::FlagTypo;
    return std::nullopt;
  }
  if (!contains(failed, " -- ") && contains(fixed, " -- ")) return PatternType::MissingSeparator;
  if (levenshtein_bounded(failed, fixed) < 4) return close_kind(failed_words, fixed_words);
  if (failed_words.size() >= 2 && fixed_words.size() >= 2 && failed_words[1] == fixed_words[1]) {
    return fixed_words.size() > failed_words.size() ? PatternType::MissingArg : PatternType::WrongFlag;
  }
  return std::nullopt;
}

}  // namespace vesk
