// ESLint: its JSON report, else its stylish text report (path lines, indented findings).
#include <re2/re2.h>

#include "cmd/lint/eslint_plain.hpp"
#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/bounded_json.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// The tool name given to every result built here, from the JSON report and from the text fallback
// alike.
constexpr std::string_view LABEL = "eslint";

// ESLint's numeric severities: 2 maps to Error and 1 to Warning. Anything else, 0 included,
// becomes Info.
LintSeverity severity_of(std::uint64_t value) {
  if (value == 2) return LintSeverity::Error;
  if (value == 1) return LintSeverity::Warning;
  return LintSeverity::Info;
}

// Gives nullopt only when the whole trimmed text is not a JSON array, which sends the caller to
// the text fallback; an empty array is a successful report with no issues. File records without a
// string filePath or a messages array are skipped, as are messages lacking severity, message or
// line. A missing ruleId becomes "(unknown)", a missing column 0, and line and column clamp to 32
// bits.
std::optional<std::vector<LintIssue>> parse_json_report(std::string_view out) {
  auto report = parse_bounded_json(trim_white_space(out));
  if (!report || !report->is_array()) return std::nullopt;
  std::vector<LintIssue> issues;
  for (const nlohmann::json& file_record : *report) {
    auto file = json_text(json_member(&file_record, "filePath"));
    const nlohmann::json* messages = json_member(&file_record, "messages");
    if (!file || messages == nullptr || !messages->is_array()) continue;
    for (const nlohmann::json& message : *messages) {
      auto severity = json_count(json_member(&message, "severity"));
      auto text = json_text(json_member(&message, "message"));
      auto line = json_count(json_member(&message, "line"));
      if (!severity || !text || !line) continue;
      issues.push_back(LintIssue{*file,
                                 json_text(json_member(&message, "ruleId")).value_or("(unknown)"),
                                 *text, saturate_u32(*line), severity_of(*severity),
                                 saturate_u32(json_count(json_member(&message, "column")).value_or(0))});
    }
  }
  return issues;
}

std::vector<LintIssue> parse_text_report(std::string_view text) {
  static const RE2 header_re(R"(^(/.+\S|[A-Z]:\\.+\S)$)");
  // A file ESLint could not parse has no rule column: "1:7  error  Parsing error: ...".
  static const RE2 issue_re(R"(^\s+(\d+):(\d+)\s+(error|warning)\s+(.+?)(?:\s{2,}(\S+))?\s*$)");
  std::vector<LintIssue> issues;
  std::string current_file;
  for (std::string_view line : split_lines(text)) {
    std::string_view trimmed = trim_white_space(line);
    // The header test runs on the trimmed line, but the finding test below uses the raw line.
    // issue_re needs the leading indentation that separates findings from paths and from the
    // summary.
    if (search_groups<1>(header_re, trimmed)) {
      current_file = trimmed;
      continue;
    }
    auto groups = search_groups<5>(issue_re, line);
    if (!groups) continue;
    auto& [number, column, severity, message, rule] = *groups;
    issues.push_back(LintIssue{current_file, std::string(rule.value_or("(unknown)")),
                               std::string(*message), parse_decimal_u32(*number).value_or(0),
                               *severity == "error" ? LintSeverity::Error : LintSeverity::Warning,
                               parse_decimal_u32(*column).value_or(0)});
  }
  return issues;
}

// ESLint's own verdict past its findings: "--max-warnings" exceeded fails the run with warnings
// only. ESLint writes it on standard error; a piped report has it after the findings.
const RE2& too_many_warnings_re() {
  // Built once and shared. FullMatch in without_verdict must match the whole trimmed line, e.g.
  // "ESLint found too many warnings (maximum: 0).".
  static const RE2 re(R"(^ESLint found too many warnings \(maximum: \d+\)\.$)");
  return re;
}

// The text without that line, and the line.
struct WithoutVerdict {
  std::string text;
  // Only the first verdict line is taken; any later one stays in text.
  std::optional<std::string> verdict;
};
// Rebuilds the text line by line, dropping the verdict line, so a trailing verdict cannot spoil
// the JSON parse of standard output.
WithoutVerdict without_verdict(std::string_view text) {
  WithoutVerdict split;
  for (std::string_view line : split_lines(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (!split.verdict && RE2::FullMatch(trimmed, too_many_warnings_re())) {
      split.verdict = std::string(trimmed);
      continue;
    }
    split.text.append(line).push_back('\n');
  }
  // Each kept line gets a '\n' appended; this takes back the last one when the input had none. For
  // "a\nV", where V is the verdict, text becomes "a".
  if (!text.ends_with('\n') && !split.text.empty()) split.text.pop_back();
  return split;
}

}  // namespace

// Strips the verdict from both streams and parses the JSON report first, falling back to the
// stylish regex over both streams joined. The exit code is not read here.
LintParseResult parse_eslint_output(std::string_view out, std::string_view err,
                                    std::optional<int>) {
  WithoutVerdict report = without_verdict(out);
  WithoutVerdict errors = without_verdict(err);
  LintParseResult result = structured_then_lines(LABEL, parse_json_report(report.text), report.text, errors.text,
                                                 parse_text_report, "eslint: JSON parse failed, using regex");
  // A verdict found on standard output wins over one on standard error. It is placed as a new
  // first line and marks the tool failed; a passthrough result is left as it is.
  if (auto verdict = report.verdict ? report.verdict : errors.verdict) put_lint_verdict_first(result, *verdict);
  return result;
}

Result<int> run_eslint(ToolArgs args, const ToolFlags& flags) {
  // The last field, args.empty(), becomes the invocation's read_stdin: only a bare `vesk lint
  // eslint` may take standard input as a piped report.
  LintRun run{"eslint", {args.begin(), args.end()}, no_color_env(),
              "Install eslint via npm: npm install -g eslint", args.empty()};
  // flag_given matches "--format x", "--format=x", "-f x" and "-f=x". When none is present, JSON
  // is requested, and plain output is rebuilt as stylish text instead of showing that JSON.
  if (!flag_given(args, {"--format", "-f"})) {
    run.args.insert(run.args.begin(), {"--format", "json"});
    run.plain_text = eslint_plain_text;
  }
  return run_linter(std::move(run), flags, parse_eslint_output);
}

}  // namespace vesk
