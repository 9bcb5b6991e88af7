#include "cmd/lint/lint_issue.hpp"

#include <map>

#include <fmt/format.h>

namespace vesk {
namespace {

std::string_view severity_word(LintSeverity severity) {
  switch (severity) {
    case LintSeverity::Error: return "error";
    case LintSeverity::Warning: return "warning";
    case LintSeverity::Info: return "info";
  }
  return "error";
}

std::string render(const LintResult& result) {
  if (result.errors + result.warnings == 0) {
    return fmt::format("LINT OK | {} | 0 issues", result.tool);
  }
  std::string text = fmt::format("LINT: {} errors, {} warnings | {}", result.errors,
                                 result.warnings, result.tool);
  for (const LintGroup& group : result.groups) {
    fmt::format_to(std::back_inserter(text), "\n  {} ({} {}{}):", group.rule, group.count,
                   severity_word(group.severity), group.count == 1 ? "" : "s");
    for (const std::string& location : group.locations) {
      fmt::format_to(std::back_inserter(text), "\n    {}", location);
    }
  }
  return text;
}

}  // namespace

LintResult build_lint_result(std::string tool, std::vector<LintIssue> issues) {
  LintResult result;
  result.tool = std::move(tool);
  // std::string's ordering is plain byte order, so upper case sorts before lower case.
  std::map<std::string, LintGroup> groups;
  for (LintIssue& issue : issues) {
    if (issue.severity == LintSeverity::Error) ++result.errors;
    if (issue.severity == LintSeverity::Warning) ++result.warnings;
    auto [group, created] = groups.try_emplace(issue.rule);
    if (created) {
      group->second.rule = issue.rule;
      group->second.severity = issue.severity;
    }
    ++group->second.count;
    group->second.locations.push_back(fmt::format("{}:{}", issue.file, issue.line));
  }
  result.groups.reserve(groups.size());
  for (auto& [rule, group] : groups) result.groups.push_back(std::move(group));
  result.rendered = render(result);
  return result;
}

LintResult formatted_files_result(std::string tool, std::uint64_t files_formatted) {
  LintResult result;
  result.tool = std::move(tool);
  result.files_formatted = files_formatted;
  result.rendered = fmt::format("LINT OK | {} ({} files formatted)", result.tool, files_formatted);
  return result;
}

LintIssue formatting_issue(std::string file, std::string message, std::uint32_t line) {
  return LintIssue{std::move(file), "formatting", std::move(message), line,
                   LintSeverity::Warning};
}

}  // namespace vesk
