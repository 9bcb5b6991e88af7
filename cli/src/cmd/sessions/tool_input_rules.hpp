#pragma once

// Each agent names its tools differently; a table per agent says which names select which
// input kind and which member of the call's arguments holds the text.

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

struct ToolNameRule {
  std::string_view name;  // compared exactly, case-sensitive
  ToolInputKind kind;
  std::string_view member;
  // Consulted only when `member` is absent (a present non-string member gives empty text).
  std::string_view fallback_member = {};
};

using ToolNameRules = std::span<const ToolNameRule>;

// The rule for `name`, or null when the name selects `Other`.
const ToolNameRule* find_tool_rule(ToolNameRules rules, std::string_view name);

// The input of a call named `name` with arguments `args` (null when the record has none).
ToolInput tool_input_from_json(ToolNameRules rules, std::string_view name,
                               const nlohmann::json& args);

// The string member `key` of `object`, empty when absent, not a string or `object` is not one.
std::string json_string_member(const nlohmann::json& object, std::string_view key);

}  // namespace vesk
