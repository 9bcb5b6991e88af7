/*
 * Helpers shared by the test runners: regex scans of runner text for failed test names and
 * coverage-gate lines, strict readers of counts and seconds, argument checks and flag injection,
 * and builders that turn a summary and entries into a rendered TestResult. read_report_or_run
 * decides whether the text comes from a pipe or a fresh run. The builders then fold failures the
 * runner's counts omit into the fail count, or mark run_failed, and has_failures reads both. Each
 * regex is a function-local static, compiled once on first use.
 */
#include "cmd/test/test_shared.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "runner/added_flags.hpp"
#include "runner/piped_input.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

const RE2& ansi_color_re() {
  // Only colour sequences (ESC, "[", digits or semicolons, "m") are removed; other escape
  // sequences stay in the text.
  static const RE2 re("\x1b\\[[0-9;]*m");
  return re;
}

// The name may hold blanks: a doc test is "src/lib.rs - add (line 3)".
const RE2& cargo_failed_test_re() {
  static const RE2 re(R"(^test\s+(\S.*?)\s+\.\.\.\s+FAILED)");
  return re;
}

// libtest's quiet form ("cargo test -q") names a failure "tests::x --- FAILED".
const RE2& cargo_quiet_failed_test_re() {
  static const RE2 re(R"(^(\S.*?) --- FAILED\s*$)");
  return re;
}

const RE2& vitest_failed_test_re() {
  static const RE2 re("^\\s*[\u2715\u2717\u00D7]\\s+(.+?)$");
  return re;
}

}  // namespace

std::vector<TestEntry> extract_failed_test_names(std::string_view text, RunnerKind kind) {
  std::string cleaned(text);
  // The text is always copied; the regex pass runs only when an escape byte is present.
  if (cleaned.find('\x1b') != std::string::npos) RE2::GlobalReplace(&cleaned, ansi_color_re(), "");
  const RE2& pattern = kind == RunnerKind::Cargo ? cargo_failed_test_re() : vitest_failed_test_re();
  std::vector<TestEntry> entries;
  for (std::string_view line : each_line(cleaned)) {
    // Checked before matching, so the list stops at exactly FAILED_NAMES_LIMIT entries.
    if (entries.size() == FAILED_NAMES_LIMIT) break;
    re2::StringPiece name;
    // The quiet "--- FAILED" form is tried only for Cargo, and it must match the whole line.
    if (RE2::PartialMatch(line, pattern, &name) ||
        (kind == RunnerKind::Cargo && RE2::FullMatch(line, cargo_quiet_failed_test_re(), &name))) {
      // Trimming removes the trailing blanks that the vitest pattern's capture keeps up to the
      // line end.
      entries.push_back({std::string(trim_white_space(std::string_view(name))), TestOutcome::Fail, std::nullopt});
    }
  }
  return entries;
}

void inject_message_format_json(std::vector<std::string>& args) {
  // A '+'-led first word counts as one more leading word, so the flag lands after two words
  // instead of one.
  std::size_t subcommand_words = !args.empty() && args.front().starts_with('+') ? 2 : 1;
  args = with_flags_after(args, subcommand_words, {"--message-format=json"});
}

bool has_flag_or_assignment(std::span<const std::string> args, std::string_view flag) {
  return std::ranges::any_of(args, [flag](std::string_view arg) {
    // With flag "--json": "--json" and "--json=false" match; "--jsonx" does not.
    return arg == flag || (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] == '=');
  });
}

std::uint64_t read_count(std::string_view digits) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing text, overflow or a sign all give 0: "12a" reads as 0, not 12.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

std::uint64_t seconds_to_ms(double seconds) {
  double ms = seconds * 1000.0;
  if (std::isnan(ms) || ms <= 0) return 0;
  // The literal rounds to 2^64 as a double; values at or above it would overflow the cast, so they
  // saturate.
  if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

std::optional<double> read_seconds(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text is refused: "0.004s" gives none, "0.004" gives 0.004.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

TestResult build_test_result_with_uncounted(TestSummary summary, std::vector<TestEntry> entries,
                                            std::vector<TestEntry> uncounted) {
  if (uncounted.empty()) return build_test_result(summary, std::move(entries));
  // Counted failures are listed only when the summary has some; uncounted ones are always listed.
  std::string rendered = summary.fail != 0 ? render_failed_tests(entries) : std::string();
  rendered += render_failed_tests(uncounted);
  // Each of them failed the run: the totals count them, so they never say "FAIL: 0" under one.
  summary.fail += uncounted.size();
  // Rendered after the increment: 2 counted failures plus 1 uncounted show a fail total of 3.
  rendered += fmt_test_summary(summary);
  // Appended after the counted entries, so the entries keep the order of the rendered text.
  for (TestEntry& entry : uncounted) entries.push_back(std::move(entry));
  return {summary, std::move(entries), std::move(rendered)};
}

Result<RunnerOutput> read_report_or_run(std::string_view program, std::span<const std::string> argv,
                                        bool user_args_given, std::string_view install_hint,
                                        const std::function<std::string(const Error&)>& run_error) {
  RunnerOutput runner;
  // Any user argument skips the pipe and runs the runner.
  if (!user_args_given) {
    auto piped = read_piped_report_text();
    if (!piped) return std::unexpected(std::move(piped.error()));
    // An empty optional means nothing was piped, and the run below happens.
    if (*piped) {
      runner.output.stdout_text = std::move(**piped);
      runner.piped = true;
      return runner;
    }
  }
  auto ran = run_command(program, argv, {}, std::nullopt);
  if (!ran) {
    // A missing program yields an exit status and no error; every other failure becomes
    // run_error's message.
    runner.not_found = report_if_not_found(ran.error(), program, install_hint);
    if (runner.not_found) return runner;
    return fail(run_error(ran.error()));
  }
  runner.output = std::move(*ran);
  return runner;
}

ToolInvocation runner_invocation(std::string_view runner, ToolArgs args, const ToolFlags& flags) {
  ToolInvocation invocation;
  invocation.program = std::string(runner);
  invocation.args.assign(args.begin(), args.end());
  invocation.label = "test";
  invocation.command_type = CommandType::Test;
  invocation.show_stats = flags.show_stats;
  invocation.analytics_enabled = flags.analytics_enabled;
  return invocation;
}

bool has_failures(const TestResult& result) { return result.summary.fail != 0 || result.run_failed; }

void put_run_failures_first(TestResult& result, const std::vector<RunFailure>& failures) {
  // Without failures, neither rendered nor run_failed changes.
  if (failures.empty()) return;
  std::string head;
  for (const RunFailure& failure : failures) {
    head += failure.kind;
    head += ": ";
    head += failure.what;
    head += '\n';
    if (failure.detail) append_bounded_detail(head, *failure.detail);
  }
  // Inserted at the front, so a later call's lines sit above an earlier call's lines.
  result.rendered.insert(0, head);
  result.run_failed = true;
}

TestResult build_named_failures_result(TestSummary summary, std::vector<TestEntry> entries) {
  // Passing summary.fail lets the count of unlisted failures come from the runner's total, not
  // from the capped list.
  std::string rendered = summary.fail != 0 ? render_failed_tests(entries, summary.fail) : std::string();
  rendered += fmt_test_summary(summary);
  return {summary, std::move(entries), std::move(rendered)};
}

std::vector<RunFailure> coverage_gate_failures(std::string_view text) {
  // Each runner's own words for a threshold it found unmet (vitest's with its "ERROR: " taken
  // off, as the verdict adds its own).
  static const RE2 gate(
      R"(^(?:ERROR: )?((?:Jest: )?(?:Coverage for \w+ \(.*\) does not meet .*threshold.*|Uncovered(?: count for)? \w+ \(\d+\) exceeds? .*threshold.*|Coverage data for .* was not found\.)|FAIL Required test coverage of .* not reached\..*)$)");
  constexpr std::size_t GATES_KEPT = 8;
  std::vector<RunFailure> failures;
  // Every gate pattern contains "overage" or "Uncovered", so text without either returns at once.
  if (text.find("overage") == std::string_view::npos && text.find("Uncovered") == std::string_view::npos) return failures;
  for (std::string_view line : each_line(text)) {
    std::string_view t = trim_white_space(line);
    re2::StringPiece what;
    // The capture leaves out a leading "ERROR: ", since the kind adds its own.
    if (!t.empty() && RE2::FullMatch(t, gate, &what)) failures.push_back({"ERROR", std::string(what)});
    if (failures.size() == GATES_KEPT) break;
  }
  return failures;
}

}  // namespace vesk
