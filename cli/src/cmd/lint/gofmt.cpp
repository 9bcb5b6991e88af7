// gofmt: the list of unformatted files ("-l"), else the file headers of its diffs ("-d").
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// The tool name for every result built here.
constexpr std::string_view LABEL = "gofmt";
// The message given to every listed or diffed file.
constexpr std::string_view MESSAGE = "file is not gofmt-formatted";

// "bad.go:2:8: expected ')', found 'EOF'": a file gofmt could not parse.
std::optional<LintIssue> syntax_error_issue(std::string_view line) {
  // A path ending in ".go", then line:column, then the message. The issue gets rule "syntax" and
  // Error severity; a number that fails to parse becomes 0.
  static const RE2 error_re(R"(^(.+\.go):(\d+):(\d+): (.+)$)");
  auto groups = search_groups<4>(error_re, line);
  if (!groups) return std::nullopt;
  auto& [file, number, column, message] = *groups;
  return LintIssue{std::string(*file), "syntax", std::string(*message),
                   parse_decimal_u32(*number).value_or(0), LintSeverity::Error,
                   parse_decimal_u32(*column).value_or(0)};
}

// Used by the diff reading, where syntax errors may sit among diff lines; any line matching the
// pattern counts.
std::vector<LintIssue> syntax_errors(std::string_view text) {
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    if (auto issue = syntax_error_issue(line)) issues.push_back(std::move(*issue));
  }
  return issues;
}

// None when a line is neither blank, a comment, a Go file name nor a syntax error.
std::optional<std::vector<LintIssue>> parse_file_list(std::string_view text) {
  // Syntax errors are tested before file_re. A line like "a.go:1:2: cannot find b.go" ends in
  // ".go" too and would otherwise be read as a file name. Text with only blanks and comments gives
  // an empty list, not nullopt.
  static const RE2 file_re(R"(^(.+\.go)$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    line = trim_white_space(line);
    if (line.empty() || line.starts_with("//")) continue;
    if (auto issue = syntax_error_issue(line)) {
      issues.push_back(std::move(*issue));
      continue;
    }
    auto groups = search_groups<1>(file_re, line);
    if (!groups) return std::nullopt;
    issues.push_back(formatting_issue(std::string(*(*groups)[0]), std::string(MESSAGE)));
  }
  return issues;
}

// A diff header for a created or deleted file reads "--- /dev/null", which names no file.
std::optional<std::string_view> unless_dev_null(std::string_view path) {
  if (path == "/dev/null") return std::nullopt;
  return path;
}

std::vector<LintIssue> parse_diff_headers(std::string_view text) {
  // A trailing ".orig" is dropped, so "--- a.go.orig" and "--- a.go" name one file.
  // first_seen_paths keeps each path once, in order of first appearance.
  static const RE2 header_re(R"(^--- (.+?)(?:\.orig)?$)");
  std::vector<LintIssue> issues = syntax_errors(text);
  for (std::string& path : first_seen_paths(text, header_re, unless_dev_null)) {
    issues.push_back(formatting_issue(std::move(path), std::string(MESSAGE)));
  }
  return issues;
}

}  // namespace

// Tried in order. Blank output is a clean full result. A non-empty file list is a full result.
// Diff headers give a degraded result. Anything else is passed through. A list holding only
// comments falls on to the diff reading.
LintParseResult parse_gofmt_output(std::string_view out, std::string_view err,
                                   std::optional<int>) {
  std::string text = join_tool_streams(out, err);
  if (trim_white_space(text).empty()) return full_lint(LABEL, {});
  auto listed = parse_file_list(text);
  if (listed && !listed->empty()) return full_lint(LABEL, std::move(*listed));
  auto headers = parse_diff_headers(text);
  if (!headers.empty()) {
    return degraded_lint(LABEL, std::move(headers), "gofmt: list parse failed, using diff regex");
  }
  return LintParseResult::passthrough(std::move(text));
}

// When the generic read finds a report, the result is rebuilt from the diff headers with standard
// output kept via kept_report_result. Passthrough is returned unchanged.
LintParseResult parse_gofmt_diff_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code) {
  LintParseResult read = parse_gofmt_output(out, err, exit_code);
  if (read.tier() == ParseTier::Passthrough) return read;
  std::string text = join_tool_streams(out, err);
  return LintParseResult::full(kept_report_result(std::string(LABEL), parse_diff_headers(text), out));
}

LintParseResult parse_gofmt_list_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code) {
  LintParseResult read = parse_gofmt_output(out, err, exit_code);
  const LintResult* record = read.record();
  // Clean, degraded and passthrough reads are returned as they are; only a full read with findings
  // is rebuilt.
  if (read.tier() != ParseTier::Full || record->errors + record->warnings == 0) return read;
  auto listed = parse_file_list(join_tool_streams(out, err));
  if (!listed) return read;
  // The list the user asked for is printed as it is; files gofmt could not parse follow.
  return LintParseResult::full(kept_report_result(std::string(LABEL), std::move(*listed), out));
}

// gofmt takes no color environment. With none of -l, -d, -w or -e given, "-l" is put first. The
// parser is still chosen from the user's own words, so the default run uses parse_gofmt_output;
// "-d" wins over "-l".
Result<int> run_gofmt(ToolArgs args, const ToolFlags& flags) {
  LintRun run{"gofmt", {args.begin(), args.end()}, {},
              "gofmt ships with Go: https://go.dev/dl/", args.empty()};
  if (!flag_given(args, {"-l", "-d", "-w", "-e"})) run.args.insert(run.args.begin(), "-l");
  LintParser parse = flag_given(args, {"-d"})   ? parse_gofmt_diff_output
                     : flag_given(args, {"-l"}) ? parse_gofmt_list_output
                                                : parse_gofmt_output;
  return run_linter(std::move(run), flags, parse);
}

}  // namespace vesk
