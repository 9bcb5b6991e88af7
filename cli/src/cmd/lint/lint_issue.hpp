#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/lint_result.hpp"

namespace vesk {

// One finding of a linter, as its parser read it.
struct LintIssue {
  std::string file;
  std::string rule;
  std::string message;  // kept whole; the summary does not print it
  std::uint32_t line = 0;
  LintSeverity severity = LintSeverity::Error;
};

// Counts, groups by rule (byte order) and the rendered summary of the findings.
LintResult build_lint_result(std::string tool, std::vector<LintIssue> issues);

// The summary of a formatter that wrote files: clean, with the count of files it formatted.
LintResult formatted_files_result(std::string tool, std::uint64_t files_formatted);

// A file that a formatter would change: rule "formatting", line 0, a warning.
LintIssue formatting_issue(std::string file, std::string message, std::uint32_t line = 0);

}  // namespace vesk
