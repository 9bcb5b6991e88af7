/*
 * Turns a linter's parsed findings into a LintResult. build_lint_result counts errors and
 * warnings, groups findings by rule in byte order, and renders the summary text once, when the
 * record is built. Each group shows a header, then its locations with first-line messages, capped
 * per rule unless every location names a whole file. kept_report_result uses the same builder for
 * its counts but prints the user's report followed by a rendered summary of only its error
 * findings. formatted_files_result builds a clean record with a file count and names.
 */
#include "cmd/lint/lint_issue.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "util/text_lines.hpp"

namespace vesk {
namespace {

// A message's first line, cut: enough to act on without the tool's whole explanation.
constexpr std::size_t MESSAGE_BYTES = 300;

// A value outside the three enumerators falls through the switch and reads as "error".
std::string_view severity_word(LintSeverity severity) {
  switch (severity) {
    case LintSeverity::Error: return "error";
    case LintSeverity::Warning: return "warning";
    case LintSeverity::Info: return "info";
  }
  return "error";
}

std::string location_of(const LintIssue& issue) {
  if (issue.column != 0) return fmt::format("{}:{}:{}", issue.file, issue.line, issue.column);
  return fmt::format("{}:{}", issue.file, issue.line);
}

// A line of 0 names a whole file (a formatter's finding): the path alone reads better.
std::string_view shown_location(std::string_view location) {
  if (location.ends_with(":0")) location.remove_suffix(2);
  return location;
}

// Only the first line, trimmed, is kept; an empty message gives an empty string.
std::string shown_message(std::string_view message) {
  auto lines = split_lines(message);
  std::string_view first = lines.empty() ? std::string_view() : trim_white_space(lines.front());
  if (first.size() <= MESSAGE_BYTES) return std::string(first);
  // Past 300 bytes the cut moves back over UTF-8 continuation bytes (top bits 10), so no character
  // is split: if bytes 299 to 301 form one character, the cut falls at 299 and "…" follows.
  std::size_t cut = MESSAGE_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(first[cut]) & 0xC0) == 0x80) --cut;
  return std::string(first.substr(0, cut)) + "…";
}

// Needs at least two messages: a rule with a single finding keeps its message beside its location,
// not in the header.
bool same_message_throughout(const LintGroup& group) {
  return group.messages.size() > 1 &&
         std::ranges::all_of(group.messages,
                             [&](const std::string& m) { return m == group.messages.front(); });
}

// A list of whole files (a formatter's) is what the user asked for: it is not capped.
bool names_whole_files(const LintGroup& group) {
  return std::ranges::all_of(group.locations,
                             [](const std::string& location) { return location.ends_with(":0"); });
}

// "(unknown)" stands for a finding without an id: it has no bracketed form.
std::string shown_rule(std::string_view rule, RuleForm form) {
  // With RuleForm::Bracketed, "arg-type" shows as "[arg-type]".
  if (form == RuleForm::Plain || rule == "(unknown)") return std::string(rule);
  return fmt::format("[{}]", rule);
}

void render_group(std::string& text, const LintGroup& group, RuleForm rule_form) {
  // One message for every finding of the rule (a formatter's "not formatted") is said once.
  bool shared = same_message_throughout(group);
  std::string header_message = shared ? shown_message(group.messages.front()) : std::string();
  // Example: rule "E501" with 3 warnings and distinct messages gives "\n  E501 (3 warnings):"; a
  // count of 1 drops the "s". The word is the group's severity.
  fmt::format_to(std::back_inserter(text), "\n  {} ({} {}{}):{}{}", shown_rule(group.rule, rule_form), group.count,
                 severity_word(group.severity), group.count == 1 ? "" : "s",
                 header_message.empty() ? "" : " ", header_message);
  // Whole-file lists show every location; others stop at LINT_FINDINGS_PER_RULE (50).
  std::size_t shown = names_whole_files(group)
                          ? group.locations.size()
                          : std::min(group.locations.size(), LINT_FINDINGS_PER_RULE);
  for (std::size_t i = 0; i < shown; ++i) {
    // A shared message is already in the header, so each location is printed bare.
    std::string message = shared || i >= group.messages.size() ? std::string()
                                                                 : shown_message(group.messages[i]);
    fmt::format_to(std::back_inserter(text), "\n    {}{}{}", shown_location(group.locations[i]),
                   message.empty() ? "" : " ", message);
  }
  // Example: 70 locations with 50 shown add "+20 more".
  if (group.locations.size() > shown) {
    fmt::format_to(std::back_inserter(text), "\n    +{} more", group.locations.size() - shown);
  }
}

std::string render(const LintResult& result, RuleForm rule_form) {
  // Only errors and warnings count: a result whose findings are all Info renders as clean and
  // lists no groups.
  if (result.errors + result.warnings == 0) {
    return fmt::format("LINT OK | {} | 0 issues", result.tool);
  }
  std::string text = fmt::format("LINT: {} errors, {} warnings | {}", result.errors,
                                 result.warnings, result.tool);
  for (const LintGroup& group : result.groups) render_group(text, group, rule_form);
  return text;
}

}  // namespace

LintResult build_lint_result(std::string tool, std::vector<LintIssue> issues, RuleForm rule_form) {
  LintResult result;
  result.tool = std::move(tool);
  // std::string's ordering is plain byte order, so upper case sorts before lower case.
  std::map<std::string, LintGroup> groups;
  for (LintIssue& issue : issues) {
    if (issue.severity == LintSeverity::Error) ++result.errors;
    if (issue.severity == LintSeverity::Warning) ++result.warnings;
    auto [group, created] = groups.try_emplace(issue.rule);
    // A group takes the severity of its rule's first finding in input order. A later finding of
    // another severity is still counted under its own, but it is shown under this group's word.
    if (created) {
      group->second.rule = issue.rule;
      group->second.severity = issue.severity;
    }
    ++group->second.count;
    // Locations and messages are pushed together, so index i of each belongs to the same finding.
    group->second.locations.push_back(location_of(issue));
    group->second.messages.push_back(std::move(issue.message));
  }
  result.groups.reserve(groups.size());
  for (auto& [rule, group] : groups) result.groups.push_back(std::move(group));
  // Rendered once here: groups changed afterwards leave the text stale.
  result.rendered = render(result, rule_form);
  return result;
}

LintResult kept_report_result(std::string tool, std::vector<LintIssue> issues,
                              std::string_view report) {
  // The error findings are copied before `issues` is moved into the builder. They are the ones the
  // report does not show.
  std::vector<LintIssue> unreadable;
  for (const LintIssue& issue : issues) {
    if (issue.severity == LintSeverity::Error) unreadable.push_back(issue);
  }
  LintResult result = build_lint_result(std::move(tool), std::move(issues));
  std::string text(report);
  while (text.ends_with('\n')) text.pop_back();
  // Example: a report "diff…\n\n" loses its trailing newlines, and the summary of the unreadable
  // files follows on the next line.
  if (!unreadable.empty()) {
    LintResult errors = build_lint_result(result.tool, std::move(unreadable));
    if (!text.empty()) text += '\n';
    text += errors.rendered;
  }
  // With neither a report nor error findings, the ordinary summary of all findings is printed.
  if (text.empty()) text = result.rendered;
  result.rendered = std::move(text);
  return result;
}

LintResult formatted_files_result(std::string tool, std::uint64_t files_formatted,
                                  std::span<const std::string> names) {
  LintResult result;
  result.tool = std::move(tool);
  result.files_formatted = files_formatted;
  result.rendered = fmt::format("LINT OK | {} ({} files formatted)", result.tool, files_formatted);
  // Which files changed is what the user reviews or stages next.
  std::size_t shown = std::min(names.size(), LINT_FINDINGS_PER_RULE);
  for (std::size_t i = 0; i < shown; ++i) fmt::format_to(std::back_inserter(result.rendered), "\n  {}", names[i]);
  // Example: 120 files formatted and 60 names give 50 names, then "+70 more", counted from
  // files_formatted. With no names, only the header line is printed.
  if (shown != 0 && files_formatted > shown) {
    fmt::format_to(std::back_inserter(result.rendered), "\n  +{} more", files_formatted - shown);
  }
  return result;
}

LintIssue formatting_issue(std::string file, std::string message, std::uint32_t line) {
  // Fields are set in declaration order (file, rule, message, line, severity); column stays 0.
  return LintIssue{std::move(file), "formatting", std::move(message), line,
                   LintSeverity::Warning};
}

}  // namespace vesk
