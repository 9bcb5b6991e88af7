/*
 * Shared plumbing for every linter command. run_linter turns a LintRun into a ToolInvocation and
 * obtains the output, from a run or a piped report. report_lint_output parses it through
 * read_lint_output, decides whether the lint failed, and heads the rendered summary with a "LINT
 * FAILED: " verdict. For a run, failure comes from the exit status; for piped input, from the
 * findings. The other helpers build results by tier (full, degraded, passthrough), try a
 * structured report before line regexes, read guarded JSON members and edit argument lists.
 */
#include "cmd/lint/lint_frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "analytics/command_type.hpp"
#include "runner/added_flags.hpp"
#include "output/failure_line.hpp"
#include "output/json_forms.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {

// Consumes the LintRun. The label and command type are the same for every linter.
ToolInvocation lint_invocation(LintRun run, const ToolFlags& flags) {
  ToolInvocation invocation;
  invocation.program = std::move(run.program);
  invocation.args = std::move(run.args);
  invocation.env = std::move(run.env);
  invocation.install_hint = std::move(run.install_hint);
  invocation.label = "lint";
  invocation.command_type = CommandType::Lint;
  invocation.read_stdin = run.may_read_stdin;
  invocation.show_stats = flags.show_stats;
  invocation.json = flags.json;
  invocation.analytics_enabled = flags.analytics_enabled;
  invocation.plain_text = std::move(run.plain_text);
  return invocation;
}

// A non-zero or unknown exit code whose parse found no errors and no warnings falls back to
// passthrough of both streams, so the tool's own text is shown. For example, exit 2 with zero
// parsed findings is passed through. A zero exit keeps the parsed result even when empty.
LintParseResult read_lint_output(LintParser parse, std::string_view out, std::string_view err,
                                 std::optional<int> exit_code) {
  LintParseResult result = parse(out, err, exit_code);
  if (result.tier() == ParseTier::Passthrough || exit_code == 0) return result;
  // Only Full or Degraded can reach here, since Passthrough returned above.
  const LintResult& record = std::holds_alternative<LintParseResult::Full>(result.value)
                                 ? std::get<LintParseResult::Full>(result.value).record
                                 : std::get<LintParseResult::Degraded>(result.value).record;
  if (record.errors + record.warnings == 0) return passthrough_lint(out, err);
  return result;
}

namespace {

// Passthrough, having no record, always counts as failing. Errors or tool_failed fail; warnings
// fail only under AnyFinding.
bool piped_report_fails(const LintParseResult& result, PipedFailure piped_failure) {
  const LintResult* record = result.record();
  if (record == nullptr) return true;
  return record->errors != 0 || record->tool_failed ||
         (piped_failure == PipedFailure::AnyFinding && record->warnings != 0);
}

// The line of a linter's own text that says why it stopped without findings: ESLint's line
// under its "Oops! Something went wrong! :(" and version, or the linter naming itself first
// ("mypy: can't read file 'x.py': No such file or directory").
std::optional<std::string_view> linter_failure_line(std::string_view program, std::string_view text) {
  // Trailing blanks are cut from each line. After the "Oops!" line, the first non-blank line not
  // starting with "ESLint: " is returned. Before it, a line starting with "<program>: " is
  // returned. Otherwise nullopt.
  bool crashed = false;
  std::string prefix = fmt::format("{}: ", program);
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim_end_white_space(line);
    if (t.starts_with("Oops! Something went wrong!")) {
      crashed = true;
      continue;
    }
    if (crashed && !trim_white_space(t).empty() && !t.starts_with("ESLint: ")) return t;
    if (!crashed && t.starts_with(prefix)) return t;
  }
  return std::nullopt;
}

std::string plural(std::uint64_t count, std::string_view word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

}  // namespace

// Does nothing when the summary already starts with a verdict. For biome with 5 errors, 1 warning
// and a formatting group of 2 at Error severity, it gives "LINT FAILED: biome: 3 errors, 2 files
// not formatted, 1 warning". The subtraction is clamped at zero, and the error count is shown even
// when 0.
void name_lint_failure_first(LintResult& record) {
  if (record.rendered.starts_with("LINT FAILED: ")) return;
  // A formatter's findings are files to format, not warnings to read.
  auto group = std::ranges::find(record.groups, std::string_view("formatting"), &LintGroup::rule);
  std::uint64_t to_format = group == record.groups.end() ? 0 : group->count;
  // A formatter that calls its files to format errors (biome) counts them once, as files.
  bool format_errors = group != record.groups.end() && group->severity == LintSeverity::Error;
  std::uint64_t errors = format_errors ? record.errors - std::min(record.errors, to_format) : record.errors;
  std::uint64_t warnings = format_errors ? record.warnings : record.warnings - std::min(record.warnings, to_format);
  std::string verdict = fmt::format("LINT FAILED: {}: {}", record.tool, plural(errors, "error"));
  if (to_format != 0) verdict += fmt::format(", {} not formatted", plural(to_format, "file"));
  if (warnings != 0) verdict += ", " + plural(warnings, "warning");
  // A "LINT: " summary line is replaced by the verdict. With no newline, find gives npos, the min
  // yields the whole length, and the whole text is replaced.
  if (record.rendered.starts_with("LINT: ")) {
    record.rendered.replace(0, std::min(record.rendered.find('\n'), record.rendered.size()), verdict);
  } else {
    record.rendered.insert(0, verdict + "\n");
  }
  record.tool_failed = true;
}

namespace {

// Passthrough has no record and is left unchanged.
void name_lint_failure_first(LintParseResult& result) {
  if (auto* full = std::get_if<LintParseResult::Full>(&result.value)) name_lint_failure_first(full->record);
  if (auto* degraded = std::get_if<LintParseResult::Degraded>(&result.value)) name_lint_failure_first(degraded->record);
}

}  // namespace

// findings_fail is set inside the parse callback so it can be read after report_parsed_output
// returns. For a run, failure means a non-zero exit code, or none. For piped input, it means
// failing findings.
Result<int> report_lint_output(const ToolInvocation& invocation, ToolOutput output,
                               LintParser parse, PipedFailure piped_failure) {
  bool piped = output.piped;
  bool findings_fail = false;
  auto code = report_parsed_output(
      invocation, std::move(output),
      [&](std::string_view out, std::string_view err, std::optional<int> exit_code) {
        LintParseResult result = read_lint_output(parse, out, err, exit_code);
        findings_fail = piped_report_fails(result, piped_failure);
        // A failed run's summary names the failure first; when the tool's own text is shorter
        // and printed in its place, that line still heads it.
        bool failed = piped ? findings_fail : exit_code != 0;
        if (failed) name_lint_failure_first(result);
        if (failed && result.tier() == ParseTier::Passthrough) {
          std::string text = join_tool_streams(out, err);
          std::string said;
          std::optional<std::string_view> line = linter_failure_line(invocation.program, text);
          // said owns the made-up line, so the string_view in line stays valid until
          // name_failure_first reads it. A missing exit code is shown as 1.
          if (!line && !piped) line = said = fmt::format("{} exited with status {}", invocation.program, exit_code.value_or(1));
          if (line) name_failure_first(result, text, *line, "LINT FAILED: ");
        }
        return result;
      },
      lint_result_json);
  // For piped input, failing findings turn a zero code from report_parsed_output into 1; errors
  // and non-zero codes pass through.
  if (piped && code && *code == 0 && findings_fail) return 1;
  return code;
}

Result<int> run_linter(LintRun run, const ToolFlags& flags, LintParser parse) {
  // Read before run is moved into the invocation.
  PipedFailure piped_failure = run.piped_failure;
  ToolInvocation invocation = lint_invocation(std::move(run), flags);
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  return report_lint_output(invocation, std::move(**output), parse, piped_failure);
}

// Matches a word equal to a flag, or "flag=value". "--format=json" matches "--format", but
// "--formatter" and "-fjson" do not.
bool flag_given(std::span<const std::string> args, std::initializer_list<std::string_view> flags) {
  return std::ranges::any_of(args, [&](std::string_view arg) {
    return std::ranges::any_of(flags, [&](std::string_view flag) {
      return arg == flag || (arg.starts_with(flag) && arg.size() > flag.size() &&
                             arg[flag.size()] == '=');
    });
  });
}

// True when every word is one of write_flags, including when words is empty.
bool only_write_flags(std::span<const std::string> words, std::initializer_list<std::string_view> write_flags) {
  return std::ranges::all_of(words, [&](std::string_view word) { return std::ranges::find(write_flags, word) != write_flags.end(); });
}

// One leading word not starting with '-' counts as the subcommand; the flags go after it.
void add_linter_flags(std::vector<std::string>& args, std::initializer_list<std::string_view> words) {
  std::size_t subcommand_words = !args.empty() && !args.front().starts_with('-') ? 1 : 0;
  args = with_flags_after(args, subcommand_words, words);
}

// Always prepends a new line, unlike name_lint_failure_first, which replaces a "LINT: " line and
// skips a result already failed.
void put_lint_verdict_first(LintParseResult& result, const std::string& verdict) {
  auto mark = [&verdict](LintResult& record) {
    record.rendered.insert(0, "LINT FAILED: " + verdict + "\n");
    record.tool_failed = true;
  };
  if (auto* full = std::get_if<LintParseResult::Full>(&result.value)) mark(full->record);
  if (auto* degraded = std::get_if<LintParseResult::Degraded>(&result.value)) mark(degraded->record);
}

// Returns unchanged without a formatting group or its locations. Locations are cut at their last
// ':' to count files, so "a.rs:1" and "a.rs:6" are one file; a location without ':' is kept whole.
// Any first line starting with "LINT", an earlier verdict included, is replaced.
void formatter_check_verdict_first(LintResult& record) {
  auto group = std::ranges::find(record.groups, std::string_view("formatting"), &LintGroup::rule);
  if (group == record.groups.end() || group->locations.empty()) return;
  // A formatter can name a file once per hunk ("a.rs:1", "a.rs:6"): files are counted.
  std::set<std::string_view> files;
  for (std::string_view location : group->locations) files.insert(location.substr(0, location.rfind(':')));
  std::string verdict = fmt::format("LINT FAILED: {}: {} file{} not formatted", record.tool, files.size(),
                                    files.size() == 1 ? "" : "s");
  // Its own errors, not the files to format counted again where the formatter calls them errors.
  std::uint64_t errors = record.errors;
  if (group->severity == LintSeverity::Error) errors -= std::min<std::uint64_t>(errors, group->count);
  if (errors != 0) verdict += fmt::format(", {} error{}", errors, errors == 1 ? "" : "s");
  if (record.rendered.starts_with("LINT")) {
    record.rendered.replace(0, std::min(record.rendered.find('\n'), record.rendered.size()), verdict);
  } else {
    record.rendered.insert(0, verdict + "\n");
  }
  record.tool_failed = true;
}

// Takes and returns by value; passthrough comes back unchanged.
LintParseResult formatter_check_verdict_first(LintParseResult result) {
  if (auto* full = std::get_if<LintParseResult::Full>(&result.value)) formatter_check_verdict_first(full->record);
  if (auto* degraded = std::get_if<LintParseResult::Degraded>(&result.value)) {
    formatter_check_verdict_first(degraded->record);
  }
  return result;
}

LintParseResult full_lint(std::string_view tool, std::vector<LintIssue> issues) {
  return LintParseResult::full(build_lint_result(std::string(tool), std::move(issues)));
}

LintParseResult degraded_lint(std::string_view tool, std::vector<LintIssue> issues,
                              std::string_view warning) {
  return LintParseResult::degraded(build_lint_result(std::string(tool), std::move(issues)),
                                   {std::string(warning)});
}

LintParseResult full_formatted(std::string_view tool, std::uint64_t files_formatted,
                               std::span<const std::string> names) {
  return LintParseResult::full(formatted_files_result(std::string(tool), files_formatted, names));
}

LintParseResult passthrough_lint(std::string_view out, std::string_view err) {
  return LintParseResult::passthrough(join_tool_streams(out, err));
}

// A structured report, even an empty one, is full. Otherwise, line matches over both streams
// joined give a degraded result. Failing those, a clean line gives an empty full result, and
// anything else is passed through.
LintParseResult structured_then_lines(std::string_view tool,
                                      std::optional<std::vector<LintIssue>> structured,
                                      std::string_view out, std::string_view err,
                                      std::vector<LintIssue> (*lines)(std::string_view combined),
                                      std::string_view warning, const RE2* clean_line) {
  if (structured) return full_lint(tool, std::move(*structured));
  std::string combined = join_tool_streams(out, err);
  std::vector<LintIssue> issues = lines(combined);
  if (!issues.empty()) return degraded_lint(tool, std::move(issues), warning);
  if (clean_line != nullptr && says_clean(combined, *clean_line)) return full_lint(tool, {});
  return LintParseResult::passthrough(std::move(combined));
}

// True when any trimmed line matches clean_line in full.
bool says_clean(std::string_view text, const RE2& clean_line) {
  for (std::string_view line : split_lines(text)) {
    if (RE2::FullMatch(trim_white_space(line), clean_line)) return true;
  }
  return false;
}

// Each captured path is trimmed and passed to clean, which may drop it by returning nullopt. The
// paths left are kept once each, in order of first appearance.
std::vector<std::string> first_seen_paths(std::string_view text, const RE2& header,
                                          std::optional<std::string_view> (*clean)(std::string_view)) {
  std::vector<std::string> paths;
  std::set<std::string, std::less<>> seen;
  for (std::string_view line : split_lines(text)) {
    auto groups = search_groups<1>(header, line);
    if (!groups) continue;
    auto path = clean(trim_white_space(*(*groups)[0]));
    if (path && seen.emplace(*path).second) paths.emplace_back(*path);
  }
  return paths;
}

// Only unsigned integers count; missing, negative or fractional values give nullopt.
std::optional<std::uint64_t> json_count(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

// Only strings count; a missing or non-string value gives nullopt.
std::optional<std::string> json_text(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A null or non-object input gives nullptr, so calls can be nested, as in
// json_member(json_member(&r, "Pos"), "Line").
const nlohmann::json* json_member(const nlohmann::json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

// Values above 4294967295 clamp to it; 5000000000 gives 4294967295.
std::uint32_t saturate_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace vesk
