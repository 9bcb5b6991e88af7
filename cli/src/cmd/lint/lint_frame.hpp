#pragma once

// What every linter shares: its run through the tool skeleton, the argument tests, the tier
// results, and the rule that a failed run is never summarised as clean.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "cmd/dispatch/tool_flags.hpp"
#include "cmd/lint/lint_issue.hpp"
#include "output/lint_result.hpp"
#include "output/parse_result.hpp"
#include "runner/run_command.hpp"
#include "runner/tool_run.hpp"
#include "util/error.hpp"

namespace vesk {

using LintParseResult = ParseResult<LintResult>;

// A linter's reading of its output: stripped standard output, stripped standard error and
// the exit status (0 for piped input, none after a signal).
using LintParser = LintParseResult (*)(std::string_view out, std::string_view err,
                                       std::optional<int> exit_code);

// Which findings of a piped report make the command fail, as they would have failed the tool:
// errors only (eslint, mypy), or any finding (a formatter's file to reformat, ruff's finding).
enum class PipedFailure { Errors, AnyFinding };

// How one linter is run.
struct LintRun {
  std::string program;
  std::vector<std::string> args;  // as the program receives them
  std::vector<EnvOverride> env;
  std::string install_hint;
  bool may_read_stdin = false;  // the user gave nothing that asks for a run
  PlainTextRebuild plain_text = {};  // set when vesk asked for another output form
  PipedFailure piped_failure = PipedFailure::Errors;
};

// A function rather than a global, so that no start-up of vesk pays for building it.
inline std::vector<EnvOverride> no_color_env() { return {{"NO_COLOR", "1"}}; }

ToolInvocation lint_invocation(LintRun run, const ToolFlags& flags);

// Runs the linter (or reads its piped output), parses, prints, records; the tool's status.
Result<int> run_linter(LintRun run, const ToolFlags& flags, LintParser parse);

// The parser's result, except that a clean summary of a run that failed (a status other than
// 0, or none) is not believed: the tool's own words are passed through instead.
LintParseResult read_lint_output(LintParser parse, std::string_view out, std::string_view err,
                                 std::optional<int> exit_code);

// Prints the result of output obtained by the linter itself (a second run, a probe first).
// A run exits with the tool's status; a piped report, which has none, with 1 when it shows
// findings `piped_failure` counts or could not be read, else 0.
Result<int> report_lint_output(const ToolInvocation& invocation, ToolOutput output,
                               LintParser parse, PipedFailure piped_failure = PipedFailure::Errors);

// True when some argument is exactly one of `flags` or begins with one of them and "=".
bool flag_given(std::span<const std::string> args, std::initializer_list<std::string_view> flags);

// True when every word is one of a formatter's write flags ("prettier --write . 2>&1 | vesk
// lint prettier -w"): they say how the piped report was made, not what to run, so a report
// piped in is read. No words: true.
bool only_write_flags(std::span<const std::string> words, std::initializer_list<std::string_view> write_flags);

// Adds the words right after the linter's subcommand word (the first word, unless it is an
// option), where no option of the user's can take them as its value; never past a "--".
void add_linter_flags(std::vector<std::string>& args, std::initializer_list<std::string_view> words);

// The tiers' results.
LintParseResult full_lint(std::string_view tool, std::vector<LintIssue> issues);

// A run the tool failed on its own verdict (ESLint's "--max-warnings", a formatter's check)
// says so in its first line, "LINT FAILED: <verdict>", and counts as failed. A passthrough is
// the tool's own text and stays as it is.
void put_lint_verdict_first(LintParseResult& result, const std::string& verdict);

// A failed run (a status other than 0, or a piped report that shows what fails the tool) says
// so in its first line, "LINT FAILED: TOOL: N errors, M warnings", in place of the summary's
// header of counts or above a report of the tool's lines. A line that already names the
// failure stays.
void name_lint_failure_first(LintResult& record);

// A formatter's check that found files to format failed, however its findings are counted:
// "LINT FAILED: TOOL: N files not formatted" (with its errors) is the first line, in place of
// a summary's header of counts ("LINT: 0 errors, 3 warnings"), above a report the user asked
// for (a diff, a list). Nothing changes when no file is to be formatted.
LintParseResult formatter_check_verdict_first(LintParseResult result);
void formatter_check_verdict_first(LintResult& record);
LintParseResult degraded_lint(std::string_view tool, std::vector<LintIssue> issues,
                              std::string_view warning);
LintParseResult full_formatted(std::string_view tool, std::uint64_t files_formatted,
                               std::span<const std::string> names = {});
LintParseResult passthrough_lint(std::string_view out, std::string_view err);

// True when a line of `text` is wholly the tool's own word for a clean run ("All checks
// passed!"): a report read without findings, not a text vesk could not read.
bool says_clean(std::string_view text, const RE2& clean_line);

// The common tiers: the structured report's findings (none: it did not parse) in full, else
// the line patterns' findings over the combined text, degraded with the linter's warning,
// else a clean result when the text says so in `clean_line`, else the combined text.
LintParseResult structured_then_lines(std::string_view tool,
                                      std::optional<std::vector<LintIssue>> structured,
                                      std::string_view out, std::string_view err,
                                      std::vector<LintIssue> (*lines)(std::string_view combined),
                                      std::string_view warning, const RE2* clean_line = nullptr);

// Group 1 of every line that `header` matches, cleaned by `clean` (none: skip it), each path
// once in the order first met: the files a diff-like report names.
std::vector<std::string> first_seen_paths(std::string_view text, const RE2& header,
                                          std::optional<std::string_view> (*clean)(std::string_view));

// JSON helpers: a non-negative integer (not written with a fraction or exponent), and a text.
std::optional<std::uint64_t> json_count(const nlohmann::json* value);
std::optional<std::string> json_text(const nlohmann::json* value);
// The member `key` of an object, or null when `value` is no object or lacks it.
const nlohmann::json* json_member(const nlohmann::json* value, std::string_view key);

// A line number read from a text or JSON count: saturated or zeroed past 32 bits.
std::uint32_t saturate_u32(std::uint64_t value);

}  // namespace vesk
