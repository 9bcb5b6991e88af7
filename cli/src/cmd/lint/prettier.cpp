// Prettier: check mode reads the "[warn] FILE" lines (Prettier 3 writes them, and its summary,
// on standard error, and "Checking formatting..." on standard output); write mode counts the
// files it rewrote ("FILE 70ms"; "FILE 2ms (unchanged)" is not one).
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "prettier";
constexpr std::string_view CLEAN_SUMMARY = "All matched files use Prettier code style!";

// "[warn] FILE" lines, and the files Prettier could not read: "[error] FILE: SyntaxError:
// Unexpected token (1:7)", so a file that does not parse is not left out of the summary.
std::vector<LintIssue> warned_files(std::string_view text) {
  static const RE2 warn_re(R"(^\[warn\]\s+(.+\S))");
  static const RE2 summary_re(R"(^\[warn\]\s+Code style issues)");
  static const RE2 error_re(R"(^\[error\] (\S.*?): (\w*Error): (.*?)(?: \((\d+):(\d+)\))?$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    if (search_groups<0>(summary_re, line)) continue;
    if (auto error = search_groups<5>(error_re, line)) {
      auto& [file, kind, message, number, column] = *error;
      issues.push_back(LintIssue{std::string(*file), std::string(*kind), std::string(*message),
                                 parse_decimal_u32(number.value_or("0")).value_or(0),
                                 LintSeverity::Error,
                                 parse_decimal_u32(column.value_or("0")).value_or(0)});
      continue;
    }
    if (auto groups = search_groups<1>(warn_re, line)) {
      issues.push_back(formatting_issue(std::string(*(*groups)[0]), "Code style issues found"));
    }
  }
  return issues;
}

// "--list-different" ("-l") names each unformatted file alone on a line of standard output.
std::vector<LintIssue> listed_files(std::string_view out) {
  static const RE2 path_re(R"(^(\S+\.[A-Za-z0-9]{1,10})$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(out)) {
    if (auto groups = search_groups<1>(path_re, trim_white_space(line))) {
      issues.push_back(formatting_issue(std::string(*(*groups)[0]), "Code style issues found"));
    }
  }
  return issues;
}

std::vector<LintIssue> needs_formatting(std::string_view text) {
  static const RE2 needs_re(R"(^(.+\.[a-zA-Z]{1,6})\s+needs? formatting)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    if (auto groups = search_groups<1>(needs_re, line)) {
      issues.push_back(formatting_issue(std::string(*(*groups)[0]), "needs formatting"));
    }
  }
  return issues;
}

const RE2& file_name_re() {
  static const RE2 re(R"(^(.+\.[a-zA-Z]{1,6})\s*$)");
  return re;
}

// Prettier 3's report of one written file: "FILE 70ms", "FILE 2ms (unchanged)".
const RE2& timed_file_re() {
  static const RE2 re(R"(^(.+\S) \d+(?:\.\d+)?m?s( \((?:unchanged|cached)\))?$)");
  return re;
}

// The file a line says Prettier wrote; none for an unchanged one or a line that names no file.
std::optional<std::string> written_file(std::string_view line) {
  if (auto timed = search_groups<2>(timed_file_re(), line)) {
    if ((*timed)[1]) return std::nullopt;
    return std::string(*(*timed)[0]);
  }
  if (auto named = search_groups<1>(file_name_re(), line)) return std::string(trim_end_white_space(*(*named)[0]));
  return std::nullopt;
}

// The written files when every line names a file (written or unchanged), else none.
std::optional<std::vector<std::string>> written_files(std::string_view out) {
  std::vector<std::string> names;
  for (std::string_view line : split_lines(out)) {
    line = trim_white_space(line);
    if (line.empty()) continue;
    if (auto name = written_file(line)) {
      names.push_back(std::move(*name));
    } else if (!search_groups<2>(timed_file_re(), line)) {
      return std::nullopt;
    }
  }
  return names;
}

std::vector<std::string> written_files_among_others(std::string_view text) {
  std::vector<std::string> names;
  for (std::string_view line : split_lines(text)) {
    if (auto name = written_file(trim_white_space(line))) names.push_back(std::move(*name));
  }
  return names;
}

// A report of written files, whatever words came with it: only --write times its files.
bool reports_writes(std::string_view out) {
  return std::ranges::any_of(split_lines(out), [](std::string_view line) {
    return search_groups<2>(timed_file_re(), trim_white_space(line)).has_value();
  });
}

enum class Mode { Check, Write };

}  // namespace

LintParseResult parse_prettier_check_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code) {
  if (reports_writes(out)) return parse_prettier_write_output(out, err, exit_code);
  std::string combined = join_tool_streams(out, err);
  if (combined.find("[warn]") != std::string::npos ||
      combined.find("[error]") != std::string::npos) {
    // The list form names its files on standard output, the errors on standard error.
    auto issues = warned_files(err);
    std::ranges::move(warned_files(out), std::back_inserter(issues));
    std::ranges::move(listed_files(out), std::back_inserter(issues));
    // A summary of style issues whose files are not named is no clean result.
    if (issues.empty() && combined.find("Code style issues") != std::string::npos) {
      return LintParseResult::passthrough(std::move(combined));
    }
    return formatter_check_verdict_first(full_lint(LABEL, std::move(issues)));
  }
  bool clean_words = trim_white_space(out).empty() || combined.find(CLEAN_SUMMARY) != std::string::npos;
  if (exit_code == 0 && clean_words) return full_lint(LABEL, {});
  auto issues = listed_files(out);
  if (!issues.empty()) return formatter_check_verdict_first(full_lint(LABEL, std::move(issues)));
  issues = needs_formatting(combined);
  if (!issues.empty()) {
    return formatter_check_verdict_first(
        degraded_lint(LABEL, std::move(issues), "prettier: structured parse failed, using regex"));
  }
  return LintParseResult::passthrough(std::move(combined));
}

LintParseResult parse_prettier_write_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code) {
  if (!trim_white_space(out).empty()) {
    if (auto names = written_files(out)) return full_formatted(LABEL, names->size(), *names);
  } else if (exit_code == 0) {
    return full_formatted(LABEL, 0);
  }
  std::string combined = join_tool_streams(out, err);
  std::vector<std::string> names = written_files_among_others(combined);
  if (!names.empty()) {
    return LintParseResult::degraded(formatted_files_result(std::string(LABEL), names.size(), names),
                                     {"prettier: format structured parse failed, using regex"});
  }
  return LintParseResult::passthrough(std::move(combined));
}

Result<int> run_prettier(ToolArgs args, const ToolFlags& flags) {
  Mode mode = flag_given(args, {"--write", "-w"}) ? Mode::Write : Mode::Check;
  LintRun run{"prettier", {}, no_color_env(), "Install prettier via npm: npm install -g prettier",
              only_write_flags(args, {"--write", "-w"})};
  if (mode == Mode::Check) {
    run.args.assign(args.begin(), args.end());
    run.piped_failure = PipedFailure::AnyFinding;
    if (!flag_given(args, {"--check", "-c", "--list-different", "-l"})) {
      run.args.insert(run.args.begin(), "--check");
    }
    return run_linter(std::move(run), flags, parse_prettier_check_output);
  }
  for (const std::string& arg : args) {
    if (arg != "-w" && arg != "--write") run.args.push_back(arg);
  }
  if (!flag_given(run.args, {"--write", "-w"})) run.args.insert(run.args.begin(), "--write");
  return run_linter(std::move(run), flags, parse_prettier_write_output);
}

}  // namespace vesk
