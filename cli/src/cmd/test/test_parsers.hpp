#pragma once

// The parse tiers of the test runners: pure functions from a runner's text to a result.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/parse_result.hpp"
#include "output/records.hpp"
#include "cmd/test/test_shared.hpp"

namespace vesk {

// cargo test: libtest JSON events (or nextest's reporter), then libtest's text summary, then
// the text itself. Both streams are stripped of escape sequences.
enum class CargoReporter { Libtest, Nextest };
ParseResult<TestResult> parse_cargo_test_output(std::string_view stdout_text,
                                                std::string_view stderr_text,
                                                CargoReporter reporter);

// "[ 0.004s ] name" -> "name": the text after the first "]" of a "["-led text, when not empty.
std::optional<std::string> strip_bracket_prefix(std::string_view text);

// go test: JSON events, then verbose text lines, then the text. `go_failed` is true when go
// exited non-zero or by a signal: tests that started in a failed package and never reported
// an outcome, and go's own non-JSON complaints (build failures), are then shown as failures.
// Paths of panic frames under `root` are written relative to it.
ParseResult<TestResult> parse_go_test_output(std::string_view stdout_text,
                                             std::string_view stderr_text, bool go_failed,
                                             std::string_view root = {});

// A go test report piped in, "2>&1" of either form: the compiler and vet blocks taken apart
// from the test lines, as a run has them on standard error. `failed` when go's own verdict
// in it, or a failure it lists, says the run failed, or when it holds no verdict of go's.
struct PipedGoReport {
  ParseResult<TestResult> result;
  bool failed = false;
};
PipedGoReport parse_piped_go_test_report(std::string_view text, std::string_view root = {});

// go's "-json" or "-v": the exact flag, or the flag, "=" and anything but "false".
bool has_go_flag(std::span<const std::string> args, std::string_view flag);

// pytest's text report; none without a summary line, unless the session began and never
// reached it (an interpreter crash, `signal` when one ended the run): then the text under a
// first line ABORTED or INTERRUPTED naming how it ended.
std::optional<TestResult> parse_pytest_output(std::string_view text, std::optional<int> signal = std::nullopt);

// The JSON report of vitest or jest, as far as the summary reads it.
struct VitestAssertion {
  std::string full_name;
  std::string status;
  std::vector<std::string> failure_messages;
};
struct VitestTestSuite {
  std::string name;
  std::string status;
  std::string message;
  std::vector<VitestAssertion> assertion_results;
};
struct VitestJson {
  std::uint64_t num_passed_tests = 0;
  std::uint64_t num_failed_tests = 0;
  std::uint64_t num_pending_tests = 0;
  std::uint64_t num_todo_tests = 0;
  std::uint64_t num_failed_test_suites = 0;
  std::uint64_t num_runtime_error_test_suites = 0;
  std::optional<bool> success;
  std::vector<VitestTestSuite> test_results;
};

// The first object in the text that is a report (it carries a test count member).
std::optional<VitestJson> parse_vitest_json(std::string_view text);
// vitest's or jest's text reporter: the "Tests" summary line, and each failure block with its
// message and place; a test file that could not run and an error outside any test come first,
// as errors apart from the failed tests.
std::optional<TestResult> parse_vitest_summary(std::string_view text);
// The result of a report: one entry per assertion, the report's counts (a todo test a skip), and
// each test file that failed without a failing test (it could not load) as an error first. Failure messages keep the first
// frames of the code under test, not the runner's; paths under `root` become relative. `gates`
// (coverage_gate_failures of the run's text) come first, as what failed a run that the report
// alone says failed without naming why.
TestResult vitest_report_result(const VitestJson& report, std::string_view root = {},
                                std::vector<RunFailure> gates = {});
// The report says the run failed: a failed test, a failed test file, or "success": false.
bool vitest_report_failed(const VitestJson& report);

}  // namespace vesk
