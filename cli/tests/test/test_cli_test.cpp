// vesk test end to end: the arm, what each runner hands its tool, exit statuses, and the real
// runners on the fixture projects.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "tool_stub.hpp"

namespace vesk::testing {
namespace {

RunResult run_in(const std::vector<std::string>& args, EnvList env, const std::string& cwd = {}) {
  return run_vesk(args, with_env(std::move(env), cwd));
}

TEST(TestCommand, UsageAndUnknownRunner) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"test"}, {"test", "--show-stats"}, {"test", "--help", "cargo"}, {"test", "-h"}}) {
    RunResult run = run_vesk(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("vesk test <runner> [args...]\n\n")) << run.out;
    EXPECT_NE(run.out.find("  cargo test 2>&1 | vesk test cargo  Pipe cargo output\n"), std::string::npos);
  }
  RunResult unknown = run_vesk({"test", "Cargo"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "Error: unknown runner 'Cargo' for 'vesk test' (available: cargo, go, vitest, jest, "
            "pytest) (see 'vesk test --help')\n");
}

// Flags vesk adds go right after the runner's subcommand word, before every word of the
// user's, so a last option that takes a value ("--features", "-k", "-t") never takes them;
// cargo's "+toolchain" stays first.
TEST(TestCommand, ArgumentsHandedToEachRunner) {
  FakePrograms fakes;
  for (const char* name : {"cargo", "go", "pytest", "vitest", "jest"}) fakes.add_echo(name);
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"cargo"}, "[test]\n[--message-format=json]\n"},
           {{"cargo", "+nightly", "--lib"}, "[+nightly]\n[test]\n[--message-format=json]\n[--lib]\n"},
           {{"cargo", "--release", "--", "--nocapture"},
            "[test]\n[--message-format=json]\n[--release]\n[--]\n[--nocapture]\n"},
           {{"cargo", "--features"}, "[test]\n[--message-format=json]\n[--features]\n"},
           {{"cargo", "--message-format", "json"}, "[test]\n[--message-format]\n[json]\n"},
           {{"cargo", "--json"}, "[test]\n[--message-format=json]\n[--json]\n"},
           {{"cargo", "nextest", "run"}, "[nextest]\n[run]\n"},
           {{"go", "./...", "--", "-count=1"}, "[test]\n[-json]\n[./...]\n[--]\n[-count=1]\n"},
           {{"go", "./...", "-run"}, "[test]\n[-json]\n[./...]\n[-run]\n"},
           {{"go", "--json", "./..."}, "[test]\n[-json]\n[--json]\n[./...]\n"},
           {{"go", "-v", "./..."}, "[test]\n[-v]\n[./...]\n"},
           // pytest and vitest run as the user wrote them: their reports are read as printed.
           {{"pytest", "x.py"}, "[x.py]\n"},
           {{"pytest", "-vv", "--tb", "line"}, "[-vv]\n[--tb]\n[line]\n"},
           {{"pytest", "-k", "x", "--", "t.py"}, "[-k]\n[x]\n[--]\n[t.py]\n"},
           {{"vitest", "run", "--", "a"}, "[run]\n[--]\n[a]\n"},
           {{"vitest", "run", "-t"}, "[run]\n[-t]\n"},
           {{"vitest", "--reporter", "dot"}, "[--reporter]\n[dot]\n"},
           {{"jest"}, "[--json]\n"},
           {{"jest", "-t"}, "[--json]\n[-t]\n"},
           {{"jest", "--", "--json=x"}, "[--]\n[--json=x]\n"},
       }) {
    std::vector<std::string> args{"test"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_in(args, fakes.env());
    SCOPED_TRACE(c.args.front() + " " + std::to_string(c.args.size()));
    // Each runner passes the unparsed text through (and go, vitest and jest add a newline).
    EXPECT_TRUE(run.out.starts_with(c.expected)) << run.out;
  }
}

// pytest's standard error is printed once: beside a summary on standard error, before the
// statistics line, or within pytest's own text when that is shorter.
TEST(TestCommand, PytestStandardErrorOnceBeforeTheStatisticsLine) {
  FakePrograms fakes;
  fakes.add("pytest", R"(echo 'plugin warning' >&2; for i in $(seq 40); do echo "t.py::test_$i PASSED"; done
echo '40 passed in 0.01s')");
  RunResult summarised = run_in({"test", "--show-stats", "pytest"}, fakes.env());
  EXPECT_EQ(summarised.status, 0) << summarised.err;
  EXPECT_EQ(summarised.out, "PASS: 40 | FAIL: 0 | SKIP: 0 | Duration: 10ms\n");
  EXPECT_TRUE(summarised.err.starts_with("plugin warning\n")) << summarised.err;
  EXPECT_NE(summarised.err.find("[vesk] "), std::string::npos) << "no statistics line";

  fakes.add("pytest", R"(echo 'plugin warning' >&2; echo '5 passed in 0.01s'; exit 0)");
  RunResult own_text = run_in({"test", "--show-stats", "pytest"}, fakes.env());
  EXPECT_EQ(own_text.out, "5 passed in 0.01s\nplugin warning\n");
  EXPECT_EQ(own_text.err.find("plugin warning"), std::string::npos) << own_text.err;

  fakes.add("pytest", R"(echo 'no summary here'; exit 0)");
  RunResult passthrough = run_in({"test", "--show-stats", "pytest"}, fakes.env());
  std::size_t last_line = passthrough.err.rfind('\n', passthrough.err.size() - 2);
  ASSERT_NE(last_line, std::string::npos) << passthrough.err;
  EXPECT_EQ(passthrough.err.substr(last_line + 1).find("passthrough"), std::string::npos) << passthrough.err;
}

TEST(TestCommand, FailedRunsExitOne) {
  FakePrograms fakes;
  fakes.add("go", R"(echo '{"Action":"fail","Package":"p","Elapsed":0}'; exit 1)");
  fakes.add("vitest", R"(echo '{"numPassedTests":1,"numFailedTests":0}'; exit 1)");
  fakes.add("jest", R"(echo '{"numPassedTests":1,"numFailedTests":0}'; exit 0)");
  fakes.add("pytest", R"(echo '5 passed, 1 warning in 0.01s'; exit 0)");
  RunResult go = run_in({"test", "go", "./..."}, fakes.env());
  EXPECT_EQ(go.out, "FAIL\n");  // go's own text, shorter than any summary of it
  EXPECT_EQ(go.status, 1);
  EXPECT_EQ(run_in({"test", "vitest"}, fakes.env()).status, 1);
  EXPECT_EQ(run_in({"test", "jest"}, fakes.env()).status, 0);
  RunResult pytest = run_in({"test", "pytest"}, fakes.env());
  EXPECT_EQ(pytest.out, "5 passed, 1 warning in 0.01s\n");  // shorter than the counts
  EXPECT_EQ(pytest.status, 0);

  // A run that exited 0 stays 0: failures come from the runner's verdict, not from text.
  fakes.add("jest", R"(echo '/p/src/a.test.js'; echo '/p/src/b.test.js')");  // --listTests
  EXPECT_EQ(run_in({"test", "jest", "--listTests"}, fakes.env()).status, 0);
  fakes.add("jest", R"(echo '{"numPassedTests":0,"numFailedTests":1,"success":false}')");
  EXPECT_EQ(run_in({"test", "jest", "--testFailureExitCode=0"}, fakes.env()).status, 0);
  fakes.add("vitest", R"(echo 'vitest/3.2.4 linux-x64 node-v20.20.2')");
  EXPECT_EQ(run_in({"test", "vitest", "--version"}, fakes.env()).status, 0);
  fakes.add("cargo", R"(echo 'test result: FAILED. 0 passed; 1 failed; 0 ignored')");
  EXPECT_EQ(run_in({"test", "cargo", "--lib"}, fakes.env()).status, 0);

  // Piped reports: counted failures, failed files or an unsuccessful run.
  RunResult cargo = run_vesk({"test", "cargo"},
                             with_stdin("test a ... FAILED\ntest result: FAILED. 0 passed; 1 failed; 0 ignored\n"));
  EXPECT_EQ(cargo.out, "FAIL: a\nPASS: 0 | FAIL: 1 | SKIP: 0\n");
  EXPECT_EQ(cargo.status, 1);
  EXPECT_EQ(run_vesk({"test", "cargo"}, with_stdin("test result: ok. 2 passed; 0 failed; 0 ignored\n")).status, 0);
  EXPECT_EQ(run_vesk({"test", "jest"}, with_stdin(R"({"numPassedTests":0,"numFailedTestSuites":1})")).status, 1);
  EXPECT_EQ(run_vesk({"test", "vitest"}, with_stdin(R"({"numTotalTests":0,"success":false})")).status, 1);
  EXPECT_EQ(run_vesk({"test", "pytest"}, with_stdin("5 passed, 1 warning in 0.12s\n")).status, 0);
  RunResult unparsed = run_vesk({"test", "pytest"}, with_stdin("no summary\n"));
  EXPECT_EQ(unparsed.out, "no summary\n");
  EXPECT_EQ(unparsed.status, 1);
}

// A runner that is not installed is named by one message, the same for every runner and every
// tool: "error: 'x' not found" and how to install it, status 127 as the shell's.
TEST(TestCommand, MissingRunners) {
  EnvList no_path{{"PATH", "/nonexistent"}};
  struct Missing {
    std::vector<std::string> words;
    std::string program;
  };
  for (const Missing& c : std::vector<Missing>{{{"test", "cargo", "--lib"}, "cargo"},
                                               {{"test", "go"}, "go"},
                                               {{"test", "go", "./..."}, "go"},
                                               {{"test", "pytest"}, "pytest"},
                                               {{"test", "pytest", "-x"}, "pytest"},
                                               {{"test", "jest"}, "jest"},
                                               {{"test", "vitest", "run"}, "vitest"},
                                               {{"test", "jest", "--ci"}, "jest"}}) {
    RunResult run = run_in(c.words, no_path);
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(run.status, 127);
    EXPECT_TRUE(run.err.starts_with("error: '" + c.program + "' not found\nhint: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// --- the real runners on the fixture projects ---

// Each fact must appear in the output.
void expect_facts(const RunResult& run, std::initializer_list<std::string_view> facts) {
  for (std::string_view fact : facts) {
    EXPECT_NE(run.out.find(fact), std::string::npos) << "missing: " << fact << "\n" << run.out << run.err;
  }
}

TEST(RealRunners, CargoTestFailuresOfEveryKindCrashAndBuildError) {
  std::string workspace = tool_fixture("cargo/projects").string();
  // Captured in sections, and printed where they happen with --nocapture.
  for (bool nocapture : {false, true}) {
    std::vector<std::string> args{"test", "cargo", "-p", "vesk_fixture_tests"};
    if (nocapture) args.insert(args.end(), {"--", "--nocapture"});
    RunResult tests = run_in(args, cargo_env(), workspace);
    SCOPED_TRACE(nocapture ? "--nocapture" : "captured");
    EXPECT_EQ(tests.status, 101) << tests.err;
    expect_facts(tests, {"FAIL: tests::fails\n", "panicked at tests/src/lib.rs:17:9:\n  assertion `left == right` failed\n",
                         "  left: 2\n", " right: 3\n", "FAIL: tests::panics\n  panicked at tests/src/lib.rs:22:9:\n",
                         "the answer was 42\n",
                         "FAIL: tests::should_panic_but_returns\n  note: test did not panic as expected at tests/src/lib.rs:27:8",
                         "FAIL: tests::returns_error\n"});
    EXPECT_TRUE(tests.out.ends_with("\nPASS: 1 | FAIL: 4 | SKIP: 1\n")) << tests.out;
    if (!nocapture) expect_facts(tests, {"captured line\n", "Error: \"no such widget\""});
  }

  // The aborted binary heads the text; the binary run after it passed.
  RunResult crash = run_in({"test", "cargo", "-p", "vesk_fixture_crash", "--no-fail-fast"}, cargo_env(), workspace);
  EXPECT_EQ(crash.status, 101);
  EXPECT_TRUE(crash.out.starts_with("ABORTED: `-p vesk_fixture_crash --lib` (signal: 6, SIGABRT")) << crash.out;
  EXPECT_NE(crash.out.find("PASS: 2 | FAIL: 0"), std::string::npos) << crash.out;

  RunResult broken = run_in({"test", "cargo", "-p", "vesk_fixture_broken"}, cargo_env(), workspace);
  EXPECT_EQ(broken.status, 101);
  // Read as `vesk build cargo` reads the same errors.
  EXPECT_TRUE(broken.out.starts_with("BUILD FAILED | warnings: 0 | errors: 2\n  broken/src/lib.rs:2:5 E0308 mismatched types"))
      << broken.out;
  EXPECT_EQ(broken.out.find("\"reason\""), std::string::npos);
}

TEST(RealRunners, GoTestPackagesThatFailInEveryWay) {
  std::string module = tool_fixture("go/project").string();
  RunResult all = run_in({"test", "go", "./..."}, go_env(), module);
  EXPECT_EQ(all.status, 2);  // go test's own status: a package fails to build
  expect_facts(all, {"FAIL: example.com/vesk/fixture/pass::TestFails\n  pass_test.go:8: context line\n"
                     "  pass_test.go:9: got 1, want 2\n",
                     "FAIL: example.com/vesk/fixture/pass::TestTable/bad\n"
                     "  pass_test.go:18: Clean(\"a//b\") = \"a/b\", want \"a/b/\"\n",
                     "FAIL: example.com/vesk/fixture/panics::TestPanics\n",
                     "panic: runtime error: index out of range [5] with length 3", "\tpanics/panics_test.go:9\n",
                     "FAIL: example.com/vesk/fixture/exit::TestExits\n",
                     "FAIL: example.com/vesk/fixture/broken [build failed]\n", "cannot use \"s\"",
                     // A panic outside any test, and vet's finding in a package without tests.
                     "FAIL: example.com/vesk/fixture/initpanic\n  panic: runtime error: index out of range [1]",
                     "\tinitpanic/initpanic_test.go:7\n",
                     "FAIL: example.com/vesk/fixture/vetfail\n  vetfail/vetfail.go:5:42: fmt.Sprintf format %02d",
                     // go's failed tests (a parent that failed only through its subtest not
                     // counted apart from it) and the four packages that failed outside any test.
                     "\nPASS: 3 | FAIL: 7 | SKIP: 1 | Duration: "});
  // go's own frames of the panic are left out.
  EXPECT_EQ(all.out.find("testing.tRunner"), std::string::npos) << all.out;
  EXPECT_EQ(all.out.find("=== RUN"), std::string::npos);

  // A package whose only test exits the process: no test event fails, go does, and go's JSON
  // leaves out the exit status its text would give. go's own two lines are shorter than the
  // summary that names the test: they are printed under the line that says the binary ended.
  RunResult exited = run_in({"test", "go", "./exit/"}, go_env(), module);
  EXPECT_EQ(exited.status, 1);
  EXPECT_TRUE(exited.out.starts_with("ABORTED: the test binary of example.com/vesk/fixture/exit ended while TestExits "
                                     "ran (go test -json gives no exit status)\nFAIL\texample.com/vesk/fixture/exit\t"))
      << exited.out;

  // A passing test that prints go's own failure line: go passes the run, and so does vesk.
  for (const char* verbose_flag : {"-count=1", "-v"}) {
    RunResult ghost = run_in({"test", "go", verbose_flag, "./ghost/"}, go_env(), module);
    EXPECT_EQ(ghost.status, 0) << verbose_flag;
    EXPECT_EQ(("\n" + ghost.out).find("\nFAIL: "), std::string::npos) << ghost.out;
  }

  RunResult verbose = run_in({"test", "go", "-v", "./pass/"}, go_env(), module);
  EXPECT_EQ(verbose.status, 1);
  expect_facts(verbose, {"PASS: TestPasses\nSKIP: TestSkipped\nPASS: TestTable/ok\n",
                         "FAIL: TestFails\n  pass_test.go:8: context line\n  pass_test.go:9: got 1, want 2\n",
                         "FAIL: TestTable/bad\n  pass_test.go:18: Clean("});

  // Never more than go's own text ("[vesk] N tokens → M tokens" on standard error), but for the
  // line above it that says how a run ended (./exit/ above).
  for (const char* package : {"./pass/", "./initpanic/"}) {
    RunResult run = run_in({"test", "--show-stats", "go", package}, go_env(), module);
    unsigned long plain = 0, printed = 0;
    std::size_t stats = run.err.rfind("[vesk] ");
    ASSERT_NE(stats, std::string::npos) << run.err;
    ASSERT_EQ(std::sscanf(run.err.c_str() + stats, "[vesk] %lu tokens \u2192 %lu", &plain, &printed), 2) << run.err;
    EXPECT_LE(printed, plain) << package << "\n" << run.out;
  }
  EXPECT_TRUE(verbose.out.ends_with("\nPASS: 2 | FAIL: 2 | SKIP: 1\n")) << verbose.out;
}

TEST(RealRunners, PytestFullReport) {
  EnvList env{{"PYTHONDONTWRITEBYTECODE", "1"}};
  RunResult run = run_in({"test", "pytest", "-p", "no:cacheprovider"}, env, tool_fixture("pytest/project"));
  EXPECT_EQ(run.status, 1);
  // pytest's own traceback: the marked line, the error lines and the place, as indented as printed.
  expect_facts(run, {"ERROR: test_sample.py::test_errors\n  >       raise RuntimeError(\"fixture broke\")\n",
                     "  E       RuntimeError: fixture broke\n  test_sample.py:16: RuntimeError\n",
                     "FAIL: test_sample.py::test_fails\n  >       assert 1 + 1 == 3\n  E       assert (1 + 1) == 3\n"
                     "  test_sample.py:8: AssertionError\n",
                     "FAIL: test_sample.py::TestWrap::test_method\n", "E       AssertionError: assert 'a/b' == 'a/b/'\n",
                     "test_sample.py:32: AssertionError\n", "FAIL: test_sample.py::test_param[2]\n",
                     "E       AssertionError: n was 2\n", "\nPASS: 3 | FAIL: 3 | ERROR: 1 | SKIP: 1 | XFAIL: 1 | Duration: "});
  // Failures before errors.
  EXPECT_LT(run.out.rfind("\nFAIL: "), run.out.find("\nERROR: ")) << run.out;
  // Each failure once.
  EXPECT_EQ(run.out.find("FAIL: test_fails\n"), std::string::npos) << run.out;
  RunResult passing = run_in({"test", "pytest", "-p", "no:cacheprovider", "-k", "passes or warns"}, env,
                             tool_fixture("pytest/project"));
  EXPECT_EQ(passing.status, 0);
  EXPECT_TRUE(passing.out.starts_with("PASS: 2 | FAIL: 0 | SKIP: 0")) << passing.out;
}

// One broken fixture under three tests is one error entry; failures come first; pytest's terms.
TEST(RealRunners, PytestErrorsApartFromFailures) {
  EnvList env{{"PYTHONDONTWRITEBYTECODE", "1"}};
  RunResult run = run_in({"test", "pytest", "-p", "no:cacheprovider"}, env, tool_fixture("pytest/errors_project"));
  EXPECT_EQ(run.status, 1);
  expect_facts(run, {"FAIL: test_errors.py::test_total_of_int\n", "E       TypeError: 'int' object is not iterable\n",
                     "FAIL: test_errors.py::test_compares\n",
                     "ERROR (\u00d73): test_errors.py::test_reads, test_errors.py::test_writes, "
                     "test_errors.py::test_deletes\n",
                     "E       ConnectionError: database is down\n", "ERROR: test_errors.py::test_config\n",
                     "\nPASS: 1 | FAIL: 2 | ERROR: 4 | SKIP: 1 | XFAIL: 1 | XPASS: 1 | Duration: "});
  EXPECT_LT(run.out.rfind("\nFAIL: "), run.out.find("\nERROR"));
}

// A piped go report is read, never run: its build failure and vet finding named with their
// messages, and the count is of the failures listed.
TEST(TestCommand, GoPipedReportListsWhatItCounts) {
  ToolStub go("go", "ok\n");
  RunOptions options = with_env(go.env());
  options.stdin_text = slurp(tool_fixture("go/test_text.txt"));
  RunResult run = run_vesk({"test", "go"}, options);
  EXPECT_FALSE(go.ran());
  EXPECT_EQ(run.status, 1);
  expect_facts(run, {"FAIL: example.com/vesk/fixture/pass::TestFails\n  pass_test.go:8: context line\n",
                     "FAIL: example.com/vesk/fixture/pass::TestTable/bad\n",
                     "broken/broken_test.go:5:45: cannot use \"s\"", "vetfail/vetfail.go:5:42:",
                     "panic: runtime error: index out of range [5] with length 3"});
  std::size_t listed = 0;
  for (std::size_t at = run.out.find("FAIL: "); at != std::string::npos; at = run.out.find("FAIL: ", at + 1)) {
    if (at == 0 || run.out[at - 1] == '\n') ++listed;
  }
  EXPECT_NE(run.out.find(fmt::format("| FAIL: {} |", listed)), std::string::npos) << run.out;
  // Without -v a passing package is its "ok" line alone: counted as one, never "PASS: 0".
  EXPECT_NE(run.out.find("\nPASS: 1 package ok | FAIL: "), std::string::npos) << run.out;

  options.stdin_text = slurp(tool_fixture("go/test_text_passing.txt"));
  RunResult passing = run_vesk({"test", "go"}, options);
  EXPECT_EQ(passing.status, 0) << passing.out;
  EXPECT_FALSE(go.ran());
}

// The assertion with expected and received, the thrown error and the place in the test file;
// not the runner's frames; the file that cannot load named with its error.
void expect_javascript_runner_facts(const RunResult& run, std::string_view broken_file, std::string_view assertion_at,
                                    std::string_view throw_at) {
  EXPECT_EQ(run.status, 1);
  expect_facts(run, {"FAIL: suite fails\n", assertion_at, "FAIL: suite throws\n", "widget missing\n", throw_at,
                     broken_file, "cannot load\n"});
  // The file that cannot load comes first, counted apart from the failed tests.
  EXPECT_TRUE(run.out.starts_with(broken_file)) << run.out;
  EXPECT_TRUE(run.out.ends_with("\nPASS: 1 | FAIL: 2 | ERROR: 1 | SKIP: 1\n")) << run.out;
  EXPECT_EQ(run.out.find("node_modules"), std::string::npos) << run.out;
}

TEST(RealRunners, VitestReportWithAFileThatCannotLoad) {
  // vitest keeps a results cache inside the project: run a copy, so the source tree stays clean.
  TempDir project;
  std::filesystem::copy(tool_fixture("vitest/project"), project.path(),
                        std::filesystem::copy_options::recursive);
  RunResult run = run_in({"test", "vitest", "run"}, node_env(), project.path().string());
  expect_javascript_runner_facts(run, "ERROR: broken.test.mjs\n", "sample.test.mjs:4:39", "sample.test.mjs:5:32");
  expect_facts(run, {"expected 2 to be 3"});
}

// An error thrown outside any test heads the text with where it was thrown; a timed-out test
// keeps vitest's message; the todo test is a skip, as vitest counts it.
TEST(RealRunners, VitestErrorOutsideAnyTest) {
  TempDir project;
  std::filesystem::copy(tool_fixture("vitest/verdicts_project"), project.path(), std::filesystem::copy_options::recursive);
  RunResult run = run_in({"test", "vitest", "run"}, node_env(), project.path().string());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.starts_with("ERROR: Uncaught Exception: Error: late boom from timer\n")) << run.out;
  expect_facts(run, {"late.test.mjs:5:11", "ERROR: broken.test.mjs\n", "FAIL: takes too long\n",
                     "Error: Test timed out in 300ms.", "PASS: 3 | FAIL: 1 | ERROR: 2 | SKIP: 1"});
}

// What tests logged is no failure; jest's own counts, the todo a skip.
TEST(RealRunners, JestLogsAreNoTests) {
  RunResult run = run_in({"test", "jest", "--ci"}, node_env(), tool_fixture("jest/verdicts_project"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.starts_with("ERROR: broken.test.js\n")) << run.out;
  expect_facts(run, {"FAIL: logs and fails\n", "Expected: 3", "PASS: 2 | FAIL: 1 | ERROR: 1 | SKIP: 1"});
  EXPECT_EQ(run.out.find("Console"), std::string::npos) << run.out;
}

// pytest runs as the user wrote it: tracebacks keep their indentation, -x says where it stopped.
TEST(RealRunners, PytestAsTheUserRanIt) {
  EnvList env{{"PYTHONDONTWRITEBYTECODE", "1"}};
  RunResult run = run_in({"test", "pytest", "-p", "no:cacheprovider", "-x", "test_many.py"}, env,
                         tool_fixture("pytest/verdicts_project"));
  EXPECT_EQ(run.status, 1);
  expect_facts(run, {"FAIL: test_many.py::test_param[0]\n", "  >       assert n < 0, f\"n was {n}\"\n",
                     "  E       AssertionError: n was 0\n", "stopping after 1 failures\nPASS: 0 | FAIL: 1"});
}

TEST(RealRunners, JestReportWithAFileThatCannotLoad) {
  RunResult run = run_in({"test", "jest", "--ci"}, node_env(), tool_fixture("jest/project"));
  expect_javascript_runner_facts(run, "ERROR: broken.test.js\n", "sample.test.js:3:39", "sample.test.js:4:32");
  expect_facts(run, {"Expected: 3\n", "Received: 2\n", "Test suite failed to run"});
}

// Every test passes and the coverage threshold is not met: jest fails the run, and so does vesk,
// its first line jest's own line on the threshold, run or piped.
TEST(RealRunners, JestCoverageThresholdFailsAPassingRun) {
  TempDir project;
  std::filesystem::copy(tool_fixture("jest/coverage_project"), project.path(), std::filesystem::copy_options::recursive);
  const std::string gate = "ERROR: Jest: Coverage for lines (50%) does not meet \"global\" threshold (95%)\n";
  RunResult run = run_in({"test", "jest", "--ci"}, node_env(), project.path().string());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(run.out.starts_with(gate)) << run.out;
  expect_facts(run, {"PASS: 1 | FAIL: 0"});
  RunOptions piped = with_env(node_env(), project.path().string());
  piped.stdin_text = slurp(tool_fixture("jest/coverage_threshold_piped.txt"));
  RunResult read = run_vesk({"test", "jest"}, piped);
  EXPECT_EQ(read.status, 1) << read.out;
  EXPECT_TRUE(read.out.starts_with(gate)) << read.out;
}

// pytest ended by a signal before its totals: the first line names the signal, the status is
// the shell's 128 + N, what it printed stays under it.
TEST(TestCommand, PytestEndedBySignalSaysSo) {
  FakePrograms fakes;
  fakes.add("pytest", "printf '%s\\n' '============================= test session starts ==============================' "
                      "'collected 2 items' '' 'test_term.py .'; kill -TERM $$");
  RunResult run = run_vesk({"test", "pytest", "test_term.py"}, with_env(fakes.env()));
  EXPECT_EQ(run.status, 143) << run.out << run.err;
  EXPECT_TRUE(run.out.starts_with("INTERRUPTED: pytest ended by SIGTERM\n")) << run.out;
  EXPECT_NE(run.out.find("test_term.py ."), std::string::npos) << run.out;
}

// Through "python -m pytest" the program that may be missing is the interpreter: the hint
// names it, not pytest.
TEST(TestCommand, MissingLauncherIsNamed) {
  TempDir no_programs;
  RunResult run = run_vesk({"test", "--run", "python", "-m", "pytest", "--version"},
                           with_env({{"PATH", no_programs.path().string()}}));
  EXPECT_EQ(run.status, 127) << run.err;
  EXPECT_NE(run.err.find("hint: Is python installed?"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("pytest installed"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vesk::testing
