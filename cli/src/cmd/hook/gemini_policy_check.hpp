#pragma once

// Gemini CLI's loader of policy files, restated for what decides whether a rule is taken:
// the TOML and the rule schema, the shell-command field rules, and the test every pattern
// must pass (it compiles, holds at most 2048 characters, and shows no group that holds a
// quantifier followed later by a quantified group).

#include <string>
#include <string_view>

#include "cmd/hook/policy_toml.hpp"

namespace vesk {

// Gemini's ReDoS heuristic over the pattern it builds from a rule.
bool gemini_regex_is_safe(std::string_view pattern);

// The patterns Gemini builds from a rule's commandPrefix, commandRegex or argsPattern.
std::vector<std::string> gemini_rule_patterns(const PolicyRuleFields& rule);

// Whether every rule of the text loads with no error: none dropped, none reported. A file
// this reader cannot take whole counts as not loading.
bool gemini_policy_loads(std::string_view text);

}  // namespace vesk
