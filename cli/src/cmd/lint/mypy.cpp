// mypy: JSON lines (mypy 1.11 and later), else its text lines. Older mypy refuses the JSON
// option with a usage error; it is then run once more without it.
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/bounded_json.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "mypy";

LintSeverity severity_of(std::string_view word) {
  if (word == "note") return LintSeverity::Info;
  if (word == "warning") return LintSeverity::Warning;
  return LintSeverity::Error;
}

std::optional<LintIssue> json_line_issue(std::string_view line) {
  auto record = parse_bounded_json(line);
  if (!record || !record->is_object()) return std::nullopt;
  auto file = json_text(json_member(&*record, "file"));
  auto number = json_count(json_member(&*record, "line"));
  if (!file || !number) return std::nullopt;
  auto severity = json_text(json_member(&*record, "severity"));
  // mypy counts columns from 0 in its JSON and from 1 in its text; the text's count is shown.
  auto column = json_count(json_member(&*record, "column"));
  return LintIssue{*file, json_text(json_member(&*record, "code")).value_or("(unknown)"),
                   json_text(json_member(&*record, "message")).value_or(""),
                   saturate_u32(*number), severity_of(severity.value_or("error")),
                   column ? saturate_u32(*column + 1) : 0};
}

std::vector<LintIssue> parse_json_lines(std::string_view out) {
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(out)) {
    line = trim_white_space(line);
    if (line.empty()) continue;
    if (auto issue = json_line_issue(line)) issues.push_back(std::move(*issue));
  }
  return issues;
}

// "FILE:LINE: error: ..." and, with --show-column-numbers, "FILE:LINE:COLUMN: error: ...".
const RE2& text_line_re() {
  static const RE2 re(R"(^(.+?):(\d+):(?:(\d+):)?\s+(error|warning|note):\s+(.+?)(?:\s+\[(\S+)\])?$)");
  return re;
}

// mypy's closing lines, never a wrapped message's rest.
bool is_summary_line(std::string_view line) {
  return line.starts_with("Found ") || line.starts_with("Success: ");
}

// Each finding's whole text on one line. With --pretty mypy wraps a long message at the
// terminal's width, its rest on unindented lines ("\"int\"  [arg-type]"), and quotes the source
// under it, indented: the rest is joined back, so the code is read where it ended up.
std::vector<std::string> joined_findings(std::string_view text) {
  static const RE2 head_re(R"(^.+?:\d+:(?:\d+:)?\s+(?:error|warning|note):\s)");
  std::vector<std::string> findings;
  bool open = false;
  for (std::string_view line : split_lines(text)) {
    if (RE2::PartialMatch(line, head_re)) {
      findings.emplace_back(trim_end_white_space(line));
      open = true;
    } else if (open && !line.empty() && line.front() != ' ' && line.front() != '\t' && !is_summary_line(line)) {
      findings.back().append(" ").append(trim_end_white_space(line));
    } else {
      open = false;
    }
  }
  return findings;
}

std::vector<LintIssue> parse_text_lines(std::string_view text) {
  std::vector<LintIssue> issues;
  for (const std::string& line : joined_findings(text)) {
    auto groups = search_groups<6>(text_line_re(), line);
    if (!groups) continue;
    auto& [file, number, column, severity, message, code] = *groups;
    issues.push_back(LintIssue{std::string(*file), std::string(code.value_or("(unknown)")),
                               std::string(*message), parse_decimal_u32(*number).value_or(0),
                               severity_of(*severity),
                               parse_decimal_u32(column.value_or("0")).value_or(0)});
  }
  return issues;
}

// Debian's mypy 1.0 answers "--output json" with argparse's usage error and status 2.
bool refuses_output_option(const ToolOutput& output) {
  if (output.exit_code != 2) return false;
  for (std::string_view line : split_lines(output.stderr_text)) {
    auto at = line.find("unrecognized arguments:");
    if (at != std::string_view::npos && line.find("--output", at) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

LintParseResult parse_mypy_output(std::string_view out, std::string_view err,
                                  std::optional<int>) {
  // A clean JSON run prints nothing, so only findings make the JSON tier. Rule ids are shown
  // as mypy prints them: "[arg-type]" is what "# type: ignore[...]" and mypy's docs use.
  if (auto issues = parse_json_lines(out); !issues.empty()) {
    return LintParseResult::full(build_lint_result(std::string(LABEL), std::move(issues), RuleForm::Bracketed));
  }
  std::string combined = join_tool_streams(out, err);
  if (auto issues = parse_text_lines(combined); !issues.empty()) {
    return LintParseResult::degraded(
        build_lint_result(std::string(LABEL), std::move(issues), RuleForm::Bracketed),
        {"mypy: JSON parse failed, using regex"});
  }
  static const RE2 clean(R"(Success: no issues found in \d+ source files?)");
  if (says_clean(combined, clean)) return full_lint(LABEL, {});
  return LintParseResult::passthrough(std::move(combined));
}

Result<int> run_mypy(ToolArgs args, const ToolFlags& flags) {
  std::vector<std::string> user_args(args.begin(), args.end());
  bool inject = !flag_given(args, {"--output"});
  LintRun run{"mypy", user_args, {{"NO_COLOR", "1"}, {"MYPY_FORCE_COLOR", "0"}},
              "Install mypy: pip install mypy", args.empty()};
  if (inject) {
    run.args.insert(run.args.begin(), {"--output", "json"});
    run.plain_text = mypy_plain_text;
  }
  ToolInvocation invocation = lint_invocation(std::move(run), flags);

  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  if (inject && refuses_output_option(**output)) {
    invocation.args = std::move(user_args);
    invocation.read_stdin = false;
    invocation.plain_text = {};
    output = tool_run_detail::run_tool(invocation);
    if (!output) return std::unexpected(std::move(output.error()));
    if (!*output) return output->error();
  }
  return report_lint_output(invocation, std::move(**output), parse_mypy_output);
}

}  // namespace vesk
