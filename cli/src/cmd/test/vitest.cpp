// vesk test vitest and vesk test jest: vitest with its own reporter, jest with its JSON report (or
// a report read from a pipe), summarised from the report, else from the text reporter's "Tests" line.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include <array>
#include <filesystem>
#include <set>

#include "cmd/test/test_entries.hpp"
#include "cmd/test/test_parsers.hpp"
#include "cmd/test/test_shared.hpp"
#include "cmd/test/runner_text_blocks.hpp"
#include "cmd/test/vitest_plain.hpp"
#include "runner/added_flags.hpp"
#include "runner/ansi.hpp"
#include "output/failure_line.hpp"
#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr std::string_view DEGRADED_WARNING = "vitest: JSON parse failed, using regex";

// Keys of a report that the summary reads; one given twice in an object spoils the candidate.
bool is_listed_key(std::string_view key) {
  constexpr std::array<std::string_view, 12> keys = {
      "numPassedTests", "numFailedTests",   "numPendingTests",   "testResults",
      "assertionResults", "fullName",       "status",            "failureMessages",
      "numFailedTestSuites", "numRuntimeErrorTestSuites", "success", "message"};
  return std::ranges::find(keys, key) != keys.end();
}

bool has_repeated_listed_key(std::string_view candidate) {
  bool repeated = false;
  std::vector<std::set<std::string>> open_objects;
  auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) open_objects.emplace_back();
    if (event == E::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == E::key && !open_objects.empty() && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (is_listed_key(key) && !open_objects.back().insert(key).second) repeated = true;
    }
    return true;
  };
  nlohmann::json ignored = nlohmann::json::parse(candidate, callback, false);
  return repeated;
}

std::optional<std::uint64_t> count_member(const nlohmann::json& object, const char* key, bool& ok) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (!it->is_number_unsigned()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<std::uint64_t>();
}

// A text member that may be missing; one of another type clears `ok`.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key, bool& ok) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (!it->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<VitestAssertion> read_assertion(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  bool ok = true;
  VitestAssertion assertion;
  assertion.full_name = text_member(value, "fullName", ok).value_or("");
  auto status = text_member(value, "status", ok);
  if (!status || !ok) return std::nullopt;
  assertion.status = std::move(*status);
  if (auto messages = value.find("failureMessages"); messages != value.end()) {
    if (!messages->is_array()) return std::nullopt;
    for (const auto& message : *messages) {
      if (!message.is_string()) return std::nullopt;
      assertion.failure_messages.push_back(message.get<std::string>());
    }
  }
  return assertion;
}

std::optional<VitestTestSuite> read_suite(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  VitestTestSuite suite;
  // The file's own members are read where they have their usual type; a report is not
  // refused for them.
  bool lenient = true;
  suite.name = text_member(value, "name", lenient).value_or("");
  suite.status = text_member(value, "status", lenient).value_or("");
  suite.message = text_member(value, "message", lenient).value_or("");
  if (auto results = value.find("assertionResults"); results != value.end()) {
    if (!results->is_array()) return std::nullopt;
    for (const auto& item : *results) {
      auto assertion = read_assertion(item);
      if (!assertion) return std::nullopt;
      suite.assertion_results.push_back(std::move(*assertion));
    }
  }
  return suite;
}

// A report carries at least one of the test counts; any other object (a code frame's "{}",
// a nested assertion) is not one.
std::optional<VitestJson> read_report(std::string_view candidate) {
  if (candidate.find("Tests\"") == std::string_view::npos) return std::nullopt;
  auto value = parse_bounded_json(candidate);
  if (!value || !value->is_object()) return std::nullopt;
  const nlohmann::json& object = *value;
  if (!object.contains("numPassedTests") && !object.contains("numFailedTests") &&
      !object.contains("numPendingTests") && !object.contains("numTotalTests")) {
    return std::nullopt;
  }
  bool ok = true;
  VitestJson report;
  report.num_passed_tests = count_member(object, "numPassedTests", ok).value_or(0);
  report.num_failed_tests = count_member(object, "numFailedTests", ok).value_or(0);
  report.num_pending_tests = count_member(object, "numPendingTests", ok).value_or(0);
  if (!ok) return std::nullopt;
  bool lenient_todo = true;
  report.num_todo_tests = count_member(object, "numTodoTests", lenient_todo).value_or(0);
  bool lenient = true;
  report.num_failed_test_suites = count_member(object, "numFailedTestSuites", lenient).value_or(0);
  report.num_runtime_error_test_suites =
      count_member(object, "numRuntimeErrorTestSuites", lenient).value_or(0);
  if (auto success = object.find("success"); success != object.end() && success->is_boolean()) {
    report.success = success->get<bool>();
  }
  if (auto results = object.find("testResults"); results != object.end()) {
    if (!results->is_array()) return std::nullopt;
    for (const auto& item : *results) {
      auto suite = read_suite(item);
      if (!suite) return std::nullopt;
      report.test_results.push_back(std::move(*suite));
    }
  }
  if (has_repeated_listed_key(candidate)) return std::nullopt;
  return report;
}

// The end of the object that opens at `open`, strings skipped; none when the text ends first.
std::optional<std::size_t> balanced_end(std::string_view text, std::size_t open, std::size_t& budget) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (budget == 0) return std::nullopt;
    --budget;
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

std::uint64_t saturating_rest(std::uint64_t total, std::uint64_t passed, std::uint64_t failed) {
  if (passed > total || failed > total - passed) return 0;
  return total - passed - failed;
}

// Most stack frames of the code under test kept per failure message.
constexpr std::size_t USER_FRAMES_KEPT = 3;

// A stack frame of the runner or of node itself, not of the code under test.
bool is_runner_frame(std::string_view frame) {
  return frame.find("/node_modules/") != std::string_view::npos || frame.find("node:internal") != std::string_view::npos ||
         frame.find("(<anonymous>)") != std::string_view::npos || frame == "at <anonymous>";
}

// A line of a code frame: "  > 3 |   code" or "    |    ^".
bool is_code_frame_line(std::string_view t) {
  static const RE2 frame(R"(^(?:>\s*)?\d+\s+\|.*$|^\|\s*\^+\s*$)");
  return RE2::FullMatch(t, frame);
}

// A failure message as an agent needs it: the assertion text with expected and received, and
// the first frames of the code under test (where it failed), the runner's frames left out;
// paths under `root` are written relative to it.
std::string failure_message_detail(std::string_view message, std::string_view root) {
  std::string detail;
  std::size_t frames = 0;
  std::string plain = strip_ansi(message);
  for (std::string_view line : split_lines(plain)) {
    std::string_view t = trim_white_space(line);
    if (is_code_frame_line(t)) continue;  // the source the frame below points at
    if (t.starts_with("at ")) {
      if (is_runner_frame(t) || frames == USER_FRAMES_KEPT) continue;
      ++frames;
    }
    if (!detail.empty()) detail += '\n';
    detail += line;
  }
  if (!root.empty()) {
    for (std::string prefix : {"file://" + std::string(root) + "/", std::string(root) + "/"}) {
      for (std::size_t at = detail.find(prefix); at != std::string::npos; at = detail.find(prefix, at)) {
        detail.erase(at, prefix.size());
      }
    }
  }
  return detail;
}

TestEntry assertion_entry(const VitestAssertion& assertion, std::string_view root) {
  TestOutcome outcome = assertion.status == "passed"   ? TestOutcome::Pass
                        : assertion.status == "failed" ? TestOutcome::Fail
                                                       : TestOutcome::Skip;
  TestEntry entry{assertion.full_name, outcome, std::nullopt};
  if (!assertion.failure_messages.empty()) {
    std::vector<std::string> details;
    for (const std::string& message : assertion.failure_messages) {
      details.push_back(failure_message_detail(message, root));
    }
    entry.detail = fmt::format("{}", fmt::join(details, "\n"));
  }
  return entry;
}

// jest's flag that makes it write its JSON report on standard output, unless the user set it;
// its text reporter still writes on standard error what the user's own command prints. vitest
// runs with its own reporter: its JSON report leaves out errors outside any test and replaces
// a timed-out test's message with "STACK_TRACE_ERROR".
struct RunnerArguments {
  std::vector<std::string> argv;
  bool report_added = false;
};
RunnerArguments runner_arguments(ToolArgs args, std::string_view runner) {
  RunnerArguments arguments{{args.begin(), args.end()}, false};
  if (runner == "vitest" || has_flag_or_assignment(args, "--json")) return arguments;
  arguments.argv = with_flags_after(arguments.argv, 0, {"--json"});
  arguments.report_added = true;
  return arguments;
}

// The runner's own counts: a file that could not run and an error outside any test are no
// failed tests. They head the text ("ERROR: file"), so that its first line says the run
// failed, and are counted apart from the tests ("| ERROR: n |").
TestResult runner_result(TestSummary summary, std::vector<TestEntry> tests, std::vector<TestEntry> errors) {
  std::string rendered = summary.fail != 0 ? render_failed_tests(tests, summary.fail) : std::string();
  std::string totals = fmt_test_summary(summary);
  if (!errors.empty()) totals.insert(totals.find(" | SKIP: "), fmt::format(" | ERROR: {}", errors.size()));
  TestResult result{summary, std::move(tests), rendered + totals};
  std::vector<RunFailure> failures;
  for (TestEntry& error : errors) failures.push_back({"ERROR", std::move(error.name), std::move(error.detail)});
  put_run_failures_first(result, failures);
  return result;
}


// The line of a runner's text without totals that says why it ran no test: "No test files
// found, exiting with code 1" (vitest), "No tests found, ..." (jest), a startup "Error: ...".
std::optional<std::string_view> runner_failure_line(std::string_view text) {
  std::optional<std::string_view> error;
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim_end_white_space(line);
    if (t.starts_with("No test files found") || t.starts_with("No tests found")) return t;
    if (!error && t.starts_with("Error: ")) error = t;
  }
  return error;
}

}  // namespace

std::optional<VitestJson> parse_vitest_json(std::string_view text) {
  // Bounds the brace walks: text with many unbalanced "{" is given up on, not walked for ever.
  std::size_t budget = 16 * text.size() + (1u << 20);
  std::size_t position = 0;
  while (true) {
    std::size_t open = text.find('{', position);
    if (open == std::string_view::npos || budget == 0) return std::nullopt;
    if (auto close = balanced_end(text, open, budget)) {
      if (auto report = read_report(text.substr(open, *close - open + 1))) return report;
    }
    position = open + 1;
  }
}

std::optional<TestResult> parse_vitest_summary(std::string_view text) {
  // vitest: "Tests  1 failed | 1 passed | 1 skipped (3)"; jest: "Tests:  1 failed, 1 skipped,
  // 1 passed, 3 total". The terms come in any order and only when not zero.
  static const RE2 tests_line(R"((?m)^\s*Tests:?\s+(\d+\s+[a-z]+(?:\s*[|,]\s*\d+\s+[a-z]+)*)(?:\s*\((\d+)\))?)");
  static const RE2 term(R"((\d+)\s+([a-z]+))");
  // vitest's "Tests  no tests": every test file failed to load.
  static const RE2 no_tests_line(R"((?m)^\s*Tests\s+no tests\s*$)");
  re2::StringPiece terms, parenthesised_total;
  bool counted = RE2::PartialMatch(text, tests_line, &terms, &parenthesised_total);
  if (!counted && !RE2::PartialMatch(text, no_tests_line)) return std::nullopt;
  std::optional<std::uint64_t> passed, failed, skipped, total;
  if (!parenthesised_total.empty()) total = read_count(parenthesised_total);
  re2::StringPiece digits, word;
  while (RE2::FindAndConsume(&terms, term, &digits, &word)) {
    std::uint64_t count = read_count(digits);
    if (word == "passed") passed = count;
    if (word == "failed") failed = count;
    if (word == "skipped" || word == "todo" || word == "pending") skipped = skipped.value_or(0) + count;
    if (word == "total") total = count;
  }
  TestSummary summary{passed.value_or(0), failed.value_or(0), 0, std::nullopt};
  summary.skip = skipped ? *skipped : total ? saturating_rest(*total, summary.pass, summary.fail) : 0;
  // The failure blocks say why each test failed, and name the files that could not run and the
  // errors outside any test, which the test counts leave out; without them, the names the
  // listing marks as failed.
  RunnerTextFailures blocks = read_runner_failure_blocks(text);
  bool blocks_found = !blocks.tests.empty() || !blocks.suites.empty() || !blocks.outside.empty();
  // Totals of no test ("no tests", jest's "0 total") say something only beside what failed.
  if (!passed && !failed && !blocks_found) return std::nullopt;
  if (blocks_found) {
    std::vector<TestEntry> errors = std::move(blocks.outside);
    std::ranges::move(blocks.suites, std::back_inserter(errors));
    return runner_result(summary, std::move(blocks.tests), std::move(errors));
  }
  std::vector<TestEntry> entries;
  if (summary.fail != 0) entries = extract_failed_test_names(text, RunnerKind::Vitest);
  return build_named_failures_result(summary, std::move(entries));
}

TestResult vitest_report_result(const VitestJson& report, std::string_view root, std::vector<RunFailure> gates) {
  std::vector<TestEntry> entries;
  std::vector<TestEntry> unloaded;
  for (const VitestTestSuite& suite : report.test_results) {
    bool failing_test = false;
    for (const VitestAssertion& assertion : suite.assertion_results) {
      entries.push_back(assertion_entry(assertion, root));
      failing_test = failing_test || entries.back().outcome == TestOutcome::Fail;
    }
    std::string_view message = trim_white_space(suite.message);
    if (suite.status == "failed" && !failing_test && !message.empty()) {
      std::string_view name = suite.name;
      if (!root.empty() && name.starts_with(root) && name.size() > root.size() && name[root.size()] == '/') {
        name.remove_prefix(root.size() + 1);
      }
      unloaded.push_back({std::string(name), TestOutcome::Fail, failure_message_detail(message, root)});
    }
  }
  // A todo test is a skip, as the text reporter's totals count it.
  TestSummary summary{report.num_passed_tests, report.num_failed_tests,
                      report.num_pending_tests + report.num_todo_tests, std::nullopt};
  TestResult result = runner_result(summary, std::move(entries), std::move(unloaded));
  put_run_failures_first(result, gates);
  // The report's own verdict, when nothing it lists failed (vitest leaves errors outside any
  // test out of its JSON report).
  if (!has_failures(result) && vitest_report_failed(report)) {
    put_run_failures_first(result, {{"ERROR", "the report says the run failed (\"success\": false) and names no failure"}});
  }
  return result;
}

bool vitest_report_failed(const VitestJson& report) {
  return report.num_failed_tests != 0 || report.num_failed_test_suites != 0 ||
         report.num_runtime_error_test_suites != 0 || report.success == false;
}

Result<int> run_vitest(ToolArgs args, std::string_view runner_word, const ToolFlags& flags) {
  RunnerArguments arguments = runner_arguments(args, runner_word);
  // vitest's own subcommand word is no tool argument: "vitest run 2>&1 | vesk test vitest run".
  bool user_args_given = !args.empty() && !(runner_word == "vitest" && args.size() == 1 && args.front() == "run");
  std::string hint = fmt::format("Install {} with: npm install -D {}", runner_word, runner_word);
  auto runner = read_report_or_run(runner_word, arguments.argv, user_args_given, hint,
                                   [runner_word](const Error& error) {
                                     return fmt::format("failed to run {}: {}", runner_word, error.message());
                                   });
  if (!runner) return std::unexpected(std::move(runner.error()));
  if (runner->not_found) return *runner->not_found;
  CommandOutput& run = runner->output;
  std::string combined = run.stdout_text;
  if (!run.stderr_text.empty()) {
    if (!combined.empty()) combined += '\n';
    combined += run.stderr_text;
  }
  // Copied only when there is something to strip: a runner's output can be tens of megabytes.
  std::string stripped;
  std::string_view cleaned = combined;
  if (has_terminal_controls(combined)) cleaned = stripped = strip_ansi(combined);

  bool failed = false;
  ParseResult<TestResult> result = ParseResult<TestResult>::passthrough({});
  std::error_code ignored;
  std::string root = std::filesystem::current_path(ignored).string();
  // A coverage threshold the tests did not meet fails the run however well they passed.
  std::vector<RunFailure> gates = coverage_gate_failures(cleaned);
  if (auto report = parse_vitest_json(cleaned)) {
    failed = vitest_report_failed(*report) || !gates.empty();
    result = ParseResult<TestResult>::full(vitest_report_result(*report, root, std::move(gates)));
  } else if (auto summary = parse_vitest_summary(cleaned)) {
    put_run_failures_first(*summary, gates);
    failed = has_failures(*summary);
    // A text report is read as what it is, unless the run was asked for its JSON report.
    bool json_asked = arguments.report_added && !runner->piped;
    result = json_asked ? ParseResult<TestResult>::degraded(std::move(*summary), {std::string(DEGRADED_WARNING)})
                        : ParseResult<TestResult>::full(std::move(*summary));
  } else {
    failed = true;
    // The runner's own text, its line on why it ran nothing first (never longer than the text).
    auto line = runner_failure_line(cleaned);
    result = ParseResult<TestResult>::passthrough(line ? with_line_first(cleaned, *line) : combined);
  }
  stripped = std::string();

  ToolInvocation invocation = runner_invocation(runner_word, args, flags);
  std::string printed = result.take_text();
  // The streams apart only where the report vesk asked for must be cut out of them; otherwise
  // the joined text is moved on, as a huge piped input allows no further copy.
  ToolOutput output{std::move(combined), {}, 0, run.duration};
  if (arguments.report_added && !runner->piped) {
    invocation.plain_text = jest_plain_text;
    output.stdout_text = strip_ansi(std::move(run.stdout_text));
    output.stderr_text = strip_ansi(std::move(run.stderr_text));
  }
  auto finished = tool_run_detail::finish(invocation, std::move(output),
                                          std::move(printed), true, result.tier());
  tool_run_detail::write_notices(result);
  if (!finished) return finished;
  // A run's status is the runner's own ("--testFailureExitCode=0", "--listTests" and the like
  // exit 0 by choice); only a piped report, which has none, is judged by what it says.
  return runner->piped ? (failed ? 1 : 0) : tool_exit_status(run);
}

}  // namespace vesk
