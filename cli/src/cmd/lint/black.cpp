// black: check mode lists the files it would reformat; format mode counts the files it did.
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "black";

const RE2& summary_re() {
  static const RE2 re(R"(^(\d+) files? (?:would be )?reformatted)");
  return re;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool has_summary_line(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    if (search_groups<1>(summary_re(), line)) return true;
  }
  return false;
}

// "error: cannot format bad.py: Cannot parse: 1:4: def (:": a file black could not read.
std::optional<LintIssue> cannot_format_issue(std::string_view line) {
  static const RE2 cannot_re(R"(^error: cannot format (.+?): (.*)$)");
  static const RE2 place_re(R"(^Cannot parse[^:]*: (\d+):(\d+): )");
  auto groups = search_groups<2>(cannot_re, line);
  if (!groups) return std::nullopt;
  LintIssue issue{std::string(*(*groups)[0]), "cannot-format", std::string(*(*groups)[1]), 0,
                  LintSeverity::Error};
  if (auto place = search_groups<2>(place_re, *(*groups)[1])) {
    issue.line = parse_decimal_u32(*(*place)[0]).value_or(0);
    issue.column = parse_decimal_u32(*(*place)[1]).value_or(0);
  }
  return issue;
}

std::vector<LintIssue> collect_reformat_issues(std::string_view text) {
  static const RE2 would_reformat_re(R"(^would reformat (.+)$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    if (auto issue = cannot_format_issue(line)) {
      issues.push_back(std::move(*issue));
      continue;
    }
    if (auto groups = search_groups<1>(would_reformat_re, line)) {
      issues.push_back(formatting_issue(std::string(trim_white_space(*(*groups)[0])),
                                        "would be reformatted"));
    }
  }
  return issues;
}

// The files black says it wrote ("reformatted a.py"), and their count: the named ones, else
// its closing count.
struct Reformatted {
  std::vector<std::string> names;
  std::uint64_t count = 0;
};

Reformatted reformatted_files(std::string_view text) {
  static const RE2 reformatted_re(R"(^reformatted (.+)$)");
  Reformatted written;
  auto lines = split_lines(text);
  for (std::string_view line : lines) {
    if (auto groups = search_groups<1>(reformatted_re, line)) {
      written.names.emplace_back(trim_end_white_space(*(*groups)[0]));
    }
  }
  written.count = written.names.size();
  if (written.count != 0) return written;
  for (std::string_view line : lines) {
    if (auto groups = search_groups<1>(summary_re(), line)) {
      written.count = parse_decimal_u64(*(*groups)[0]).value_or(0);
      break;
    }
  }
  return written;
}

// black's closing count ("1 file would be reformatted, 2 files would be left unchanged."): the
// totals over every file it checked, which the findings alone do not give.
std::string closing_count(std::string_view text) {
  static const RE2 count_re(
      R"(^\d+ files? (?:would be |would )?(?:reformatted|left unchanged|fail(?:ed)? to reformat))");
  std::string count;
  for (std::string_view line : split_lines(text)) {
    if (!RE2::PartialMatch(line, count_re)) continue;
    count += '\n';
    count += trim_white_space(line);
  }
  return count;
}

// black's report without its decoration ("Oh no! 💥 💔 💥") and blank lines: the files it
// would reformat or could not read, in its words, then its count.
std::string plain_report(std::string_view text) {
  std::string report;
  for (std::string_view line : split_lines(text)) {
    line = trim_end_white_space(line);
    if (!line.starts_with("would reformat ") && !line.starts_with("error: cannot format ")) continue;
    if (!report.empty()) report += '\n';
    report += line;
  }
  report += closing_count(text);
  return report;
}

// A summary with findings is closed by black's own count. A few files read shorter in black's
// own lines, many in the grouped summary: the shorter is printed.
LintResult check_result(std::string_view text, std::vector<LintIssue> issues) {
  LintResult result = build_lint_result(std::string(LABEL), std::move(issues));
  if (result.errors + result.warnings == 0) return result;
  result.rendered += closing_count(text);
  if (std::string report = plain_report(text); report.size() < result.rendered.size()) {
    result.rendered = std::move(report);
  }
  formatter_check_verdict_first(result);
  return result;
}

// A report of written files ("reformatted a.py", "3 files reformatted"), whatever words came
// with it: a check says "would reformat".
bool reports_writes(std::string_view text) {
  static const RE2 written_re(R"(^(?:reformatted |\d+ files? reformatted))");
  return std::ranges::any_of(split_lines(text), [](std::string_view line) { return RE2::PartialMatch(line, written_re); });
}

enum class Mode { Check, Format };

}  // namespace

LintParseResult parse_black_check_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code) {
  std::string text = join_tool_streams(out, err);
  if (reports_writes(text)) return parse_black_format_output(out, err, exit_code);
  if (contains(text, "All done!") || contains(text, "would be reformatted") ||
      contains(text, "left unchanged")) {
    return LintParseResult::full(check_result(text, collect_reformat_issues(text)));
  }
  if (contains(text, "would reformat") || contains(text, "error: cannot format")) {
    auto issues = collect_reformat_issues(text);
    if (!issues.empty()) return LintParseResult::full(check_result(text, std::move(issues)));
  }
  if (exit_code == 0 && trim_white_space(text).empty()) return full_lint(LABEL, {});
  if (has_summary_line(text)) {
    return LintParseResult::degraded(check_result(text, collect_reformat_issues(text)),
                                     {"black: structured parse failed, using regex"});
  }
  return LintParseResult::passthrough(std::move(text));
}

LintParseResult parse_black_diff_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code) {
  LintParseResult checked = parse_black_check_output(out, err, exit_code);
  if (checked.tier() == ParseTier::Passthrough) return checked;
  // The diff goes to standard output, black's verdicts to standard error; the diff names the
  // files, so black's count is not repeated.
  // Without --check black's diff exits 0: only a failed run is a failed check.
  LintParseResult diff = LintParseResult::full(
      kept_report_result(std::string(LABEL), collect_reformat_issues(join_tool_streams(out, err)), out));
  return exit_code == 0 ? diff : formatter_check_verdict_first(std::move(diff));
}

LintParseResult parse_black_format_output(std::string_view out, std::string_view err,
                                          std::optional<int> exit_code) {
  std::string text = join_tool_streams(out, err);
  if (contains(text, "files reformatted") || contains(text, "reformatted ") ||
      contains(text, "All done!") || contains(text, "left unchanged")) {
    Reformatted written = reformatted_files(text);
    return full_formatted(LABEL, written.count, written.names);
  }
  if (exit_code == 0 && trim_white_space(text).empty()) return full_formatted(LABEL, 0);
  Reformatted written = reformatted_files(text);
  if (written.count > 0 || has_summary_line(text)) {
    return LintParseResult::degraded(formatted_files_result(std::string(LABEL), written.count, written.names),
                                     {"black: format structured parse failed, using regex"});
  }
  return LintParseResult::passthrough(std::move(text));
}

Result<int> run_black(ToolArgs args, const ToolFlags& flags) {
  Mode mode = args.empty() || flag_given(args, {"--check", "--diff"}) ? Mode::Check : Mode::Format;
  bool diff_asked = flag_given(args, {"--diff"});
  LintRun run{"black", {args.begin(), args.end()}, no_color_env(),
              "Install black: pip install black", args.empty()};
  if (args.empty()) run.args = {"--check"};
  run.piped_failure = PipedFailure::AnyFinding;  // every file to reformat fails "black --check"
  LintParser parse = mode == Mode::Format ? parse_black_format_output
                     : diff_asked          ? parse_black_diff_output
                                           : parse_black_check_output;
  return run_linter(std::move(run), flags, parse);
}

}  // namespace vesk
