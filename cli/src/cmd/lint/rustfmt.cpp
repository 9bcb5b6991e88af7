// rustfmt: its "Diff in" headers (current rustfmt writes "Diff in FILE:LINE:", older ones
// "Diff in FILE at line N:"), else the file headers of a unified diff.
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "rustfmt";

std::optional<LintIssue> diff_in_issue(std::string_view line) {
  static const RE2 older_re(R"(^Diff in (.+) at line (\d+):)");
  static const RE2 current_re(R"(^Diff in (.+):(\d+):\s*$)");
  auto groups = search_groups<2>(older_re, line);
  if (!groups) groups = search_groups<2>(current_re, line);
  if (!groups) return std::nullopt;
  std::uint32_t number = parse_decimal_u32(*(*groups)[1]).value_or(0);
  return formatting_issue(std::string(trim_white_space(*(*groups)[0])),
                          "formatting differs from rustfmt's", number);
}

// "a/" and "b/" prefixes of git-style diffs removed; nothing and /dev/null name no file.
std::optional<std::string_view> diff_path(std::string_view path) {
  while (path.starts_with("a/")) path.remove_prefix(2);
  while (path.starts_with("b/")) path.remove_prefix(2);
  if (path.empty() || path == "/dev/null") return std::nullopt;
  return path;
}

// Each path that first_seen_paths yields from the "--- " header lines, with a/ and b/ prefixes
// removed by diff_path, becomes one issue without a line number.
std::vector<LintIssue> parse_unified_headers(std::string_view text) {
  static const RE2 header_re(R"(^--- (.+))");
  std::vector<LintIssue> issues;
  for (std::string& path : first_seen_paths(text, header_re, diff_path)) {
    issues.push_back(formatting_issue(std::move(path), "formatting difference detected"));
  }
  return issues;
}

// "error: MESSAGE" and, a line or two below, " --> FILE:LINE:COLUMN": a file rustfmt could
// not parse.
std::vector<LintIssue> parse_errors(std::string_view text) {
  // The optional bracket also accepts coded errors such as "error[E0425]: ...".
  static const RE2 error_re(R"(^error(?:\[\w+\])?: (.+)$)");
  static const RE2 arrow_re(R"(^\s*--> (.+):(\d+):(\d+)\s*$)");
  auto lines = split_lines(text);
  std::vector<LintIssue> issues;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto error = search_groups<1>(error_re, lines[i]);
    if (!error) continue;
    // Only the two lines after the error are searched for its arrow. An error without one is
    // dropped, and only the first arrow found is used.
    for (std::size_t j = i + 1; j < lines.size() && j <= i + 2; ++j) {
      auto place = search_groups<3>(arrow_re, lines[j]);
      if (!place) continue;
      issues.push_back(LintIssue{std::string(*(*place)[0]), "syntax", std::string(*(*error)[0]),
                                 parse_decimal_u32(*(*place)[1]).value_or(0), LintSeverity::Error,
                                 parse_decimal_u32(*(*place)[2]).value_or(0)});
      break;
    }
  }
  return issues;
}

bool asks_format_mode(ToolArgs args) { return flag_given(args, {"--format", "-f"}); }

}  // namespace

LintParseResult parse_rustfmt_check_output(std::string_view out, std::string_view err,
                                           std::optional<int> exit_code) {
  std::string text = join_tool_streams(out, err);
  // When diff headers are present, parse errors are read from stderr alone.
  if (text.find("Diff in ") != std::string::npos) {
    std::vector<LintIssue> issues;
    for (std::string_view line : split_lines(text)) {
      if (auto issue = diff_in_issue(line)) issues.push_back(std::move(*issue));
    }
    std::ranges::move(parse_errors(err), std::back_inserter(issues));
    return formatter_check_verdict_first(full_lint(LABEL, std::move(issues)));
  }
  // Then, in order: clean silence, parse errors from both streams, unified diff headers as a
  // degraded result, and finally passthrough.
  if (exit_code == 0 && trim_white_space(text).empty()) return full_lint(LABEL, {});
  if (auto errors = parse_errors(text); !errors.empty()) return full_lint(LABEL, std::move(errors));
  auto issues = parse_unified_headers(text);
  if (!issues.empty()) {
    return formatter_check_verdict_first(
        degraded_lint(LABEL, std::move(issues), "rustfmt: diff parse failed, using regex"));
  }
  return LintParseResult::passthrough(std::move(text));
}

// Runs the check parser only to decide whether the output is recognised at all. The issues are
// then rebuilt from "Diff in" lines and stderr errors, and `out` is handed to kept_report_result
// with them.
LintParseResult parse_rustfmt_diff_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code) {
  LintParseResult read = parse_rustfmt_check_output(out, err, exit_code);
  if (read.tier() == ParseTier::Passthrough) return read;
  std::string text = join_tool_streams(out, err);
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    if (auto issue = diff_in_issue(line)) issues.push_back(std::move(*issue));
  }
  std::ranges::move(parse_errors(err), std::back_inserter(issues));
  return formatter_check_verdict_first(
      LintParseResult::full(kept_report_result(std::string(LABEL), std::move(issues), out)));
}

LintParseResult parse_rustfmt_format_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code) {
  // In format mode rustfmt rewrites the files, so only the exit code is read; a failure shows the
  // raw streams.
  if (exit_code == 0) return full_formatted(LABEL, 0);
  return passthrough_lint(out, err);
}

Result<int> run_rustfmt(ToolArgs args, const ToolFlags& flags) {
  bool format_mode = asks_format_mode(args);
  LintRun run{"rustfmt", {args.begin(), args.end()}, {}, "rustup component add rustfmt",
              args.empty() && !format_mode};
  bool check_asked = flag_given(args, {"--check", "-c"});
  // "--check" is added to the front only when the user asked for neither check nor format mode.
  if (!format_mode && !check_asked) run.args.insert(run.args.begin(), "--check");
  run.piped_failure = PipedFailure::AnyFinding;
  // A user's own --check selects the diff parser, so that their diff output is kept.
  LintParser parse = format_mode   ? parse_rustfmt_format_output
                     : check_asked ? parse_rustfmt_diff_output
                                   : parse_rustfmt_check_output;
  return run_linter(std::move(run), flags, parse);
}

}  // namespace vesk
