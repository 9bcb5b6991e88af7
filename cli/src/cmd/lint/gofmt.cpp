// gofmt: the list of unformatted files ("-l"), else the file headers of its diffs ("-d").
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "gofmt";
constexpr std::string_view MESSAGE = "file is not gofmt-formatted";

// None when a line is neither blank, a comment nor a Go file name.
std::optional<std::vector<LintIssue>> parse_file_list(std::string_view text) {
  static const RE2 file_re(R"(^(.+\.go)$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    line = trim_white_space(line);
    if (line.empty() || line.starts_with("//")) continue;
    auto groups = search_groups<1>(file_re, line);
    if (!groups) return std::nullopt;
    issues.push_back(formatting_issue(std::string(*(*groups)[0]), std::string(MESSAGE)));
  }
  return issues;
}

std::optional<std::string_view> unless_dev_null(std::string_view path) {
  if (path == "/dev/null") return std::nullopt;
  return path;
}

std::vector<LintIssue> parse_diff_headers(std::string_view text) {
  static const RE2 header_re(R"(^--- (.+?)(?:\.orig)?$)");
  std::vector<LintIssue> issues;
  for (std::string& path : first_seen_paths(text, header_re, unless_dev_null)) {
    issues.push_back(formatting_issue(std::move(path), std::string(MESSAGE)));
  }
  return issues;
}

}  // namespace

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

Result<int> run_gofmt(ToolArgs args, const ToolFlags& flags) {
  LintRun run{"gofmt", {args.begin(), args.end()}, {},
              "gofmt ships with Go: https://go.dev/dl/", args.empty()};
  if (!flag_given(args, {"-l", "-d", "-w", "-e"})) run.args.insert(run.args.begin(), "-l");
  return run_linter(std::move(run), flags, parse_gofmt_output);
}

}  // namespace vesk
