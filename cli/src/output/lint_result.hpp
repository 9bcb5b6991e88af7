#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The lint command's record (built by the lint command); declared here because the shared
// JSON writer needs its shape. Field order is the key order of its JSON form.
enum class LintSeverity : std::uint8_t { Error, Warning, Info };

struct LintGroup {
  std::string rule;
  std::uint64_t count = 0;
  LintSeverity severity = LintSeverity::Error;
  std::vector<std::string> locations;
  std::vector<std::string> messages;  // one per location, the tool's words
};

struct LintResult {
  std::string tool;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::vector<LintGroup> groups;
  std::optional<std::uint64_t> files_formatted;
  std::string rendered;
  // The tool's own failing verdict beyond its findings ("ESLint found too many warnings"),
  // which the rendered text's first line says; not part of the JSON form's fields.
  bool tool_failed = false;
};

}  // namespace vesk
