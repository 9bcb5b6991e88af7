#pragma once

// What the test runners share: failing-name collection from runner text, the flag tests
// and injections, line splitting, number reading and the result built with failures that
// the runner's own counts leave out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/dispatch/tool_flags.hpp"
#include "output/records.hpp"
#include "runner/run_command.hpp"
#include "runner/tool_run.hpp"
#include "transform/lines.hpp"

namespace vesk {

enum class RunnerKind { Cargo, Vitest };

// Most names extract_failed_test_names collects.
inline constexpr std::size_t FAILED_NAMES_LIMIT = 100;

// "test NAME ... FAILED" or, quiet, "NAME --- FAILED" lines (Cargo) or "✕ NAME" lines
// (Vitest), colour codes removed: one Fail entry without detail per line, the first 100.
std::vector<TestEntry> extract_failed_test_names(std::string_view text, RunnerKind kind);

// Inserts "--message-format=json" before the first "--", or appends it.
void inject_message_format_json(std::vector<std::string>& args);

// True when some argument is exactly `flag` or begins with `flag` and "=". Every argument
// counts, also those after "--".
bool has_flag_or_assignment(std::span<const std::string> args, std::string_view flag);

// Decimal digits as an unsigned 64-bit count; 0 when they do not read as one.
std::uint64_t read_count(std::string_view digits);

// Seconds as whole milliseconds: the fraction dropped, 0 for negative or not-a-number,
// saturated at the largest 64-bit value.
std::uint64_t seconds_to_ms(double seconds);

// The decimal number of `text`, or none.
std::optional<double> read_seconds(std::string_view text);

// build_test_result of the summary and `entries`, with `uncounted` listed after the counted
// failures and before the totals: failures the runner's counts leave out (a file that could
// not load, a test whose process exited, a package that did not build). They are always
// rendered and added to the fail count, so a failed run never reads like a clean one.
TestResult build_test_result_with_uncounted(TestSummary summary, std::vector<TestEntry> entries,
                                            std::vector<TestEntry> uncounted);

// The output of a runner that takes a report from a pipe (pytest, vitest, jest): the piped
// report when the user gave the runner no arguments (`user_args_given` false) and one is
// piped, else the runner's run, which then reads standard input as it would have. A run that
// failed for another reason than a missing program is returned as the error `run_error` makes
// of it; the piped report's own read errors are returned unchanged.
// A runner that is not installed is named by the one "not found" message with `install_hint`,
// and `not_found` holds the status to exit with.
struct RunnerOutput {
  CommandOutput output;
  bool piped = false;
  std::optional<int> not_found = std::nullopt;
};
Result<RunnerOutput> read_report_or_run(std::string_view program, std::span<const std::string> argv,
                                        bool user_args_given, std::string_view install_hint,
                                        const std::function<std::string(const Error&)>& run_error);

// The record of a runner's call for statistics and analytics: "vesk test {runner} {args}".
ToolInvocation runner_invocation(std::string_view runner, ToolArgs args, const ToolFlags& flags);

// build_test_result over names that extract_failed_test_names collected (at most 100): the
// count of the failures not listed is the runner's own total, not the rest of that list.
TestResult build_named_failures_result(TestSummary summary, std::vector<TestEntry> entries);

// True when the parsed summary reports a failure, or the run failed beyond its tests.
bool has_failures(const TestResult& result);

// What failed a run beyond its tests' verdicts, in the tool's words: `kind` is "ABORTED",
// "INTERRUPTED" or "ERROR"; `detail` goes under it, bounded as a failure's detail is.
struct RunFailure {
  std::string kind;
  std::string what;
  std::optional<std::string> detail = std::nullopt;
};
// Puts a line "KIND: what" per failure before the text, so that its first line says the run
// failed, and marks the result failed. Nothing changes without failures.
void put_run_failures_first(TestResult& result, const std::vector<RunFailure>& failures);

// The lines of a coverage gate that failed the run while every test passed: jest's "Jest:
// Coverage for lines (50%) does not meet "global" threshold (95%)", vitest's "ERROR: Coverage
// for ...", pytest-cov's "FAIL Required test coverage of 95% not reached. ...". Each is a run
// failure of its own ("ERROR: ..."), the first eight of them.
std::vector<RunFailure> coverage_gate_failures(std::string_view text);

}  // namespace vesk
