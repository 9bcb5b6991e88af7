// ruff: check mode reads the JSON array of diagnostics, else the concise text lines; format
// mode reads the files it would reformat, else its count of files left as they were.
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/bounded_json.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "ruff";

// Builds one issue from a diagnostic object. Message, filename and location.row are required, and
// a diagnostic lacking any of them is dropped. A missing code becomes "(unknown)" and a missing
// column 0; row and column are clamped by saturate_u32, and every issue is reported as an error.
std::optional<LintIssue> json_issue(const nlohmann::json& diagnostic) {
  auto code = json_text(json_member(&diagnostic, "code"));
  auto message = json_text(json_member(&diagnostic, "message"));
  auto file = json_text(json_member(&diagnostic, "filename"));
  const nlohmann::json* location = json_member(&diagnostic, "location");
  auto row = json_count(json_member(location, "row"));
  // A file ruff could not parse has a null code and a "SyntaxError: ..." message.
  if (!message || !file || !row) return std::nullopt;
  auto column = json_count(json_member(location, "column"));
  return LintIssue{*file, code.value_or("(unknown)"), *message, saturate_u32(*row),
                   LintSeverity::Error, saturate_u32(column.value_or(0))};
}

// Returns nullopt unless the trimmed output parses as a JSON array, so that the caller can fall
// back to the text lines. An empty array gives an empty list, which means no findings.
std::optional<std::vector<LintIssue>> parse_json_report(std::string_view out) {
  auto report = parse_bounded_json(trim_white_space(out));
  if (!report || !report->is_array()) return std::nullopt;
  std::vector<LintIssue> issues;
  for (const nlohmann::json& diagnostic : *report) {
    if (auto issue = json_issue(diagnostic)) issues.push_back(std::move(*issue));
  }
  return issues;
}

std::vector<LintIssue> parse_check_lines(std::string_view text) {
  static const RE2 line_re(R"(^(.+):(\d+):(\d+):\s+(\S+)\s+(.+))");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    auto groups = search_groups<5>(line_re, line);
    if (!groups) continue;
    auto& [file, number, column, code, message] = *groups;
    issues.push_back(LintIssue{std::string(*file), std::string(*code), std::string(*message),
                               parse_decimal_u32(*number).value_or(0), LintSeverity::Error,
                               parse_decimal_u32(*column).value_or(0)});
  }
  return issues;
}

// Each "Would reformat: PATH" line gives one formatting issue for its trimmed path, in the order
// the lines came.
std::vector<LintIssue> collect_reformat_issues(std::string_view text) {
  static const RE2 would_reformat_re(R"(^Would reformat:\s+(.+)$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    auto groups = search_groups<1>(would_reformat_re, line);
    if (groups) {
      issues.push_back(formatting_issue(std::string(trim_white_space(*(*groups)[0])),
                                        "would be reformatted"));
    }
  }
  return issues;
}

// Only the first matching line counts: "3 files left unchanged" gives 3 and "1 file already
// formatted" gives 1. Digits too large for 64 bits give 0, not nullopt.
std::optional<std::uint64_t> unchanged_count(std::string_view text) {
  static const RE2 count_re(R"(^(\d+) files? (?:already formatted|left unchanged))");
  for (std::string_view line : split_lines(text)) {
    if (auto groups = search_groups<1>(count_re, line)) {
      return parse_decimal_u64(*(*groups)[0]).value_or(0);
    }
  }
  return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

enum class Mode { Check, Format };

}  // namespace

// The exit code is ignored. JSON is tried first; the line regex runs only when that fails, and the
// result then carries the warning below. The clean pattern lets a "no findings" run be recognised.
LintParseResult parse_ruff_check_output(std::string_view out, std::string_view err,
                                        std::optional<int>) {
  static const RE2 clean(R"(All checks passed!)");
  return structured_then_lines(LABEL, parse_json_report(out), out, err, parse_check_lines,
                               "ruff: JSON parse failed, using regex", &clean);
}

LintParseResult parse_ruff_format_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code) {
  std::string text = join_tool_streams(out, err);
  // "reformatted" also matches "1 file would be reformatted", so a summary line alone is enough to
  // count as a report.
  bool reports_done = contains(text, "already formatted") || contains(text, "reformatted") ||
                      contains(text, "left unchanged");
  if (reports_done || contains(text, "Would reformat:")) {
    // Listed files come first. Failing that, the count from the summary is used, and failing that
    // a bare summary means nothing was changed.
    auto issues = collect_reformat_issues(text);
    if (!issues.empty()) return formatter_check_verdict_first(full_lint(LABEL, std::move(issues)));
    if (auto count = unchanged_count(text)) return full_formatted(LABEL, *count);
    if (reports_done) return full_formatted(LABEL, 0);
  }
  // Silent success counts as formatted; any other unrecognised output is shown as it came.
  if (exit_code == 0 && trim_white_space(text).empty()) return full_formatted(LABEL, 0);
  return LintParseResult::passthrough(std::move(text));
}

Result<int> run_ruff(ToolArgs args, const ToolFlags& flags) {
  // Only a leading "format" selects format mode; a leading "check" or any other word selects check
  // mode. For ["src"], run.args becomes ["check", "src"].
  Mode mode = !args.empty() && args.front() == "format" ? Mode::Format : Mode::Check;
  bool drops_first = !args.empty() && (args.front() == "format" || args.front() == "check");
  ToolArgs rest = drops_first ? args.subspan(1) : args;
  std::string_view mode_word = mode == Mode::Format ? "format" : "check";

  LintRun run{"ruff", {args.begin(), args.end()}, no_color_env(), "Install ruff: pip install ruff",
              rest.empty()};
  // Every word the user wrote reaches ruff: in "ruff format format" the second names a path.
  if (!drops_first) run.args.insert(run.args.begin(), std::string(mode_word));
  run.piped_failure = PipedFailure::AnyFinding;
  // The JSON format is asked for only in check mode and only if the user named no format. With
  // their own format, the JSON parse fails and the line regex reads the output.
  if (mode == Mode::Check && !flag_given(run.args, {"--output-format"})) {
    add_linter_flags(run.args, {"--output-format", "json"});
    run.plain_text = [](std::string_view out, std::string_view err) {
      return ruff_plain_text(working_directory_text(), out, err);
    };
  }
  return run_linter(std::move(run), flags,
                    mode == Mode::Format ? parse_ruff_format_output : parse_ruff_check_output);
}

}  // namespace vesk
