#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/lint_result.hpp"

namespace vesk {

// One finding of a linter, as its parser read it.
struct LintIssue {
  std::string file;
  std::string rule;
  std::string message;
  std::uint32_t line = 0;  // 0: the finding names a whole file
  LintSeverity severity = LintSeverity::Error;
  std::uint32_t column = 0;  // 0: the tool gave none
};

// How a group's rule is shown: as is, or in brackets the way a tool prints its ids after a
// message ("[arg-type]"), so the agent can search for it or silence it in the tool's own words.
enum class RuleForm { Plain, Bracketed };

// Counts, groups by rule (byte order) and the rendered summary of the findings: each finding's
// place and message, capped per rule with a count of the rest.
LintResult build_lint_result(std::string tool, std::vector<LintIssue> issues,
                             RuleForm rule_form = RuleForm::Plain);

// The findings of a formatter whose report the user asked for (a diff, a list): the record
// counts the findings, and the printed text is that report, followed by the findings it does
// not show (files the formatter could not read).
LintResult kept_report_result(std::string tool, std::vector<LintIssue> issues,
                              std::string_view report);

// Findings shown per rule before "+N more".
inline constexpr std::size_t LINT_FINDINGS_PER_RULE = 50;

// The summary of a formatter that wrote files: clean, with the count of files it formatted and
// the names it gave of them (the first LINT_FINDINGS_PER_RULE; the rest counted).
LintResult formatted_files_result(std::string tool, std::uint64_t files_formatted,
                                  std::span<const std::string> names = {});

// A file that a formatter would change: rule "formatting", line 0, a warning.
LintIssue formatting_issue(std::string file, std::string message, std::uint32_t line = 0);

}  // namespace vesk
