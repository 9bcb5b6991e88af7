#pragma once

// Gemini CLI's policy files read as far as a hook needs them: the "[[rule]]" tables with
// their string, string-list, number and boolean fields. Anything else (other tables, dotted
// keys, nested arrays, a syntax error) makes the whole file unreadable, and the caller then
// proves nothing about it.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr std::size_t POLICY_FILE_MAX_BYTES = 1048576;

// One field of a rule: its strings (one for a string, each for a list of strings); a number,
// a boolean or an inline table keeps its text in `other`.
struct PolicyValue {
  std::vector<std::string> strings;
  bool is_list = false;
  std::string other;
};

using PolicyRuleFields = std::map<std::string, PolicyValue, std::less<>>;

// The rules of the file, in order; none when the file holds anything this reader does not
// take whole (or is larger than POLICY_FILE_MAX_BYTES).
std::optional<std::vector<PolicyRuleFields>> read_policy_rules(std::string_view text);

}  // namespace vesk
