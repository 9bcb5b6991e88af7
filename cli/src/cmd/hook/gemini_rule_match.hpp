#pragma once

// Whether a rule of a Gemini CLI policy file can decide a shell call, read as Gemini reads
// it: toolName (with "*" wildcards), commandPrefix, commandRegex and argsPattern over the
// call's arguments as JSON with sorted keys. Where the answer is not certain (a pattern this
// engine cannot compile, a text too long to search) the rule is taken to match.

#include <string>

#include <nlohmann/json.hpp>

#include "cmd/hook/policy_toml.hpp"

namespace vesk {

// The arguments as Gemini's stable stringify writes them for matching: sorted keys, each
// top-level pair wrapped in NUL characters ({\0"command":"ls"\0,\0"dir_path":"."\0}).
std::string stable_arguments_text(const nlohmann::json& arguments);

bool rule_may_match_shell_call(const PolicyRuleFields& rule, const nlohmann::json& arguments);

}  // namespace vesk
