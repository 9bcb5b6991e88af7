/*
 * Restates the checks Gemini CLI's policy loader makes before it takes a rule, so a policy file
 * can be judged to load with no rule dropped or reported. gemini_policy_loads wants valid UTF-8,
 * parses the rules with read_policy_rules and passes each through rule_is_accepted. That function
 * checks the field schema and the shell-only constraints on commandPrefix and commandRegex. It
 * then runs gemini_regex_is_safe on every pattern gemini_rule_patterns builds from the rule. That
 * safety test has three parts: a length limit counted in UTF-16 units, a textual nested-quantifier
 * heuristic, and a compile with std::regex in ECMAScript mode, with huge counted repeats refused
 * first.
 */
#include "cmd/hook/gemini_policy_check.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <regex>

#include <nlohmann/json.hpp>

#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t PATTERN_MAX_LENGTH = 2048;  // in UTF-16 units, as JavaScript counts

// A '{' counts even when no valid repeat follows it, as it does in the heuristic's character
// class.
bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

// A line end for JavaScript's ".": \n, \r, U+2028, U+2029.
std::size_t line_end_length(std::string_view text, std::size_t at) {
  if (text[at] == '\n' || text[at] == '\r') return 1;
  // substr clips at the end of the text, so a separator cut short by the end never matches.
  if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9") return 3;
  return 0;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  // Each byte that is not a continuation byte starts a character and adds one unit; a lead byte of
  // 0xF0 or above also adds a second unit for the surrogate. Example: "a" (1 byte), "€" (3 bytes),
  // an emoji (4 bytes) give 1 + 1 + 2 = 4.
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // a character's first byte
    if (c >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units;
}

// /\([^)]*[*+?{].*\)[*+?{]/ on the pattern's text: a "(" with a quantifier before the next
// ")", then, with no line end between, a ")" followed by a quantifier.
bool nests_quantifiers(std::string_view p) {
  for (std::size_t j = 0; j < p.size(); ++j) {
    if (!is_quantifier(p[j])) continue;
    // The nearest parenthesis at or before j must be "(", so no ")" lies between it and the
    // quantifier, as [^)]* requires. Example "(a+)*": the '+' at 2 finds "(" at 0, then k=3 sees
    // ")" followed by '*', so the pattern is refused.
    std::size_t open = p.find_last_of("()", j);
    if (open == std::string_view::npos || p[open] != '(') continue;
    for (std::size_t k = j + 1; k + 1 < p.size(); ++k) {
      // The regex's ".*" cannot cross a line end, so the search for the quantified ")" stops
      // there; "[^)]*" before the quantifier may cross one.
      if (line_end_length(p, k) != 0) break;
      if (p[k] == ')' && is_quantifier(p[k + 1])) return true;
    }
  }
  return false;
}

// A counted repeat above this makes the engine here build a huge automaton: not judged.
constexpr int REPEAT_LIMIT = 1000;

bool repeats_beyond_limit(std::string_view pattern) {
  for (std::size_t brace = pattern.find('{'); brace != std::string_view::npos; brace = pattern.find('{', brace + 1)) {
    int count = 0;  // each bound of "{n}" and "{n,m}"
    // Digits accumulate into one bound, and a comma starts the next bound, so "{n}" and each side
    // of "{n,m}" are checked separately. The value is capped at REPEAT_LIMIT + 1 so it never
    // overflows. Example "a{5,2000}": 5, then reset; 2, 20, 200, then min(2000, 1001) = 1001 >
    // 1000, so the pattern is refused.
    for (std::size_t i = brace + 1; i < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[i])) ||
                                                           pattern[i] == ','); ++i) {
      count = pattern[i] == ',' ? 0 : std::min(count * 10 + (pattern[i] - '0'), REPEAT_LIMIT + 1);
      if (count > REPEAT_LIMIT) return true;
    }
  }
  return false;
}

bool compiles(std::string_view pattern) {
  if (repeats_beyond_limit(pattern)) return false;
  try {
    // The object is built only to see whether construction throws. Syntax errors and any other
    // exception both count as not compiling.
    std::regex compiled{std::string(pattern), std::regex::ECMAScript};
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// JavaScript's \s outside ASCII, which escapeRegex escapes too.
constexpr std::array<std::string_view, 17> WIDE_SPACES = {
    "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F"};
// Checked together with WIDE_SPACES in escape_regex.
constexpr std::array<std::string_view, 2> MORE_WIDE_SPACES = {"\u3000", "\uFEFF"};

// Gemini's escapeRegex: a backslash before -[]{}()*+?.,\^$|#" and white space.
std::string escape_regex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (std::string_view("-[]{}()*+?.,\\^$|#\" \t\n\v\f\r").find(c) != std::string_view::npos) {
      out += '\\';
    } else if (static_cast<unsigned char>(c) >= 0xC2) {
      std::string_view rest = text.substr(i);
      auto wide = [&](std::string_view space) { return rest.starts_with(space); };
      if (std::any_of(WIDE_SPACES.begin(), WIDE_SPACES.end(), wide) ||
          std::any_of(MORE_WIDE_SPACES.begin(), MORE_WIDE_SPACES.end(), wide)) {
        out += '\\';
      }
    }
    out += c;
  }
  return out;
}

std::string json_text(std::string_view text) {
  // Dumped with its quotes, without ensure_ascii so non-ASCII stays UTF-8; invalid bytes are
  // replaced instead of throwing.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const PolicyValue* field(const PolicyRuleFields& rule, std::string_view name) {
  auto it = rule.find(name);
  return it == rule.end() ? nullptr : &it->second;
}

// The shape predicates read the parsed value: a string is one entry outside a list with no other
// text, and a boolean is the bare token true or false.
bool is_string(const PolicyValue& v) { return !v.is_list && v.strings.size() == 1 && v.other.empty(); }
bool is_string_list(const PolicyValue& v) { return v.is_list && v.other.empty(); }
bool is_boolean(const PolicyValue& v) {
  return !v.is_list && v.strings.empty() && (v.other == "true" || v.other == "false");
}

// An integer 0-999 written in decimal; other spellings TOML allows are not taken here.
bool is_priority(const PolicyValue& v) {
  // Examples: "10" is taken; "010" (leading zero), "1000" (four characters), "-1" (negative) and
  // "1_0" (from_chars stops early) are refused.
  if (v.is_list || !v.strings.empty() || v.other.empty() || v.other.size() > 3) return false;
  int value = -1;
  auto [end, error] = std::from_chars(v.other.data(), v.other.data() + v.other.size(), value);
  bool leading_zero = v.other.size() > 1 && v.other.front() == '0';
  return error == std::errc() && end == v.other.data() + v.other.size() && !leading_zero && value >= 0 &&
         value <= 999;
}

// An absent field passes; a present one must have the shape.
bool optional_matches(const PolicyRuleFields& rule, std::string_view name, bool (*shape)(const PolicyValue&)) {
  const PolicyValue* value = field(rule, name);
  return value == nullptr || shape(*value);
}

bool is_string_or_list(const PolicyValue& v) { return is_string(v) || is_string_list(v); }

bool is_modes(const PolicyValue& v) {
  if (!is_string_list(v)) return false;
  // An empty list passes, since all_of over nothing is true.
  return std::all_of(v.strings.begin(), v.strings.end(), [](const std::string& mode) {
    return mode == "default" || mode == "autoEdit" || mode == "yolo" || mode == "plan";
  });
}

bool is_decision(const PolicyValue& v) {
  return is_string(v) && (v.strings[0] == "allow" || v.strings[0] == "deny" || v.strings[0] == "ask_user");
}

// Only the raw text's opening brace is checked, not the table's contents.
bool is_inline_table(const PolicyValue& v) { return !v.is_list && v.strings.empty() && v.other.starts_with("{"); }

bool is_non_empty_string(const PolicyValue& v) { return is_string(v) && !v.strings[0].empty(); }

// The rule's schema, and the checks that report a rule although they keep it: tool names
// neither empty nor in the "__" form, commandPrefix and commandRegex only alone on the
// shell tool. The warning for a name close to a built-in tool's is not restated.
bool rule_is_accepted(const PolicyRuleFields& rule) {
  const PolicyValue* tool = field(rule, "toolName");
  const PolicyValue* decision = field(rule, "decision");
  const PolicyValue* priority = field(rule, "priority");
  // toolName is required, as a string or a non-empty list of strings.
  if (tool == nullptr || !is_string_or_list(*tool) || tool->strings.empty()) return false;
  if (std::any_of(tool->strings.begin(), tool->strings.end(),
                  [](const std::string& name) { return name.empty() || name.find("__") != std::string::npos; })) {
    return false;
  }
  // decision and priority are required; every other field is optional but must have its shape when
  // present.
  if (decision == nullptr || !is_decision(*decision) || priority == nullptr || !is_priority(*priority)) return false;
  for (std::string_view name : {"subagent", "mcpName"}) {
    if (!optional_matches(rule, name, is_non_empty_string)) return false;
  }
  for (std::string_view name : {"argsPattern", "commandRegex", "denyMessage", "deny_message"}) {
    if (!optional_matches(rule, name, is_string)) return false;
  }
  for (std::string_view name : {"interactive", "allowRedirection", "allow_redirection"}) {
    if (!optional_matches(rule, name, is_boolean)) return false;
  }
  if (!optional_matches(rule, "commandPrefix", is_string_or_list) || !optional_matches(rule, "modes", is_modes) ||
      !optional_matches(rule, "toolAnnotations", is_inline_table)) {
    return false;
  }
  bool prefix = field(rule, "commandPrefix") != nullptr;
  bool regex = field(rule, "commandRegex") != nullptr;
  // commandPrefix or commandRegex needs toolName to be the single string run_shell_command, and
  // excludes argsPattern and each other.
  if (prefix || regex) {
    if (!is_string(*tool) || tool->strings[0] != "run_shell_command") return false;
    if (field(rule, "argsPattern") != nullptr || (prefix && regex)) return false;
  }
  std::vector<std::string> patterns = gemini_rule_patterns(rule);
  return std::all_of(patterns.begin(), patterns.end(), [](const std::string& p) { return gemini_regex_is_safe(p); });
}

}  // namespace

bool gemini_regex_is_safe(std::string_view pattern) {
  if (utf16_length(pattern) > PATTERN_MAX_LENGTH) return false;
  return !nests_quantifiers(pattern) && compiles(pattern);
}

std::vector<std::string> gemini_rule_patterns(const PolicyRuleFields& rule) {
  std::vector<std::string> patterns;
  // As JavaScript tests them: an empty text is no value, an empty list still is one.
  const PolicyValue* prefixes = field(rule, "commandPrefix");
  // A single empty string counts as no prefix, so commandRegex or argsPattern is tried next; an
  // empty list stays and builds no pattern.
  if (prefixes != nullptr && !prefixes->is_list && (prefixes->strings.empty() || prefixes->strings[0].empty())) {
    prefixes = nullptr;
  }
  if (prefixes != nullptr) {
    for (const std::string& prefix : prefixes->strings) {
      std::string open = json_text(prefix);
      open.pop_back();  // the closing quote: the prefix stays open
      patterns.push_back(escape_regex("\"command\":" + open) + R"((?:[\s"]|\\"))");
    }
  } else if (const PolicyValue* regex = field(rule, "commandRegex"); regex && !regex->strings.empty() &&
                                                                     !regex->strings[0].empty()) {
    // commandRegex is not escaped; it is only anchored after the literal command key and its
    // opening quote.
    patterns.push_back("\"command\":\"" + regex->strings[0]);
  } else if (const PolicyValue* args = field(rule, "argsPattern"); args && !args->strings.empty() &&
                                                                   !args->strings[0].empty()) {
    patterns.push_back(args->strings[0]);
  }
  return patterns;
}

bool gemini_policy_loads(std::string_view text) {
  // Invalid UTF-8 is refused before parsing. A file with no rules loads.
  if (!is_valid_utf8(text)) return false;
  std::optional<std::vector<PolicyRuleFields>> rules = read_policy_rules(text);
  return rules && std::all_of(rules->begin(), rules->end(), rule_is_accepted);
}

}  // namespace vesk
