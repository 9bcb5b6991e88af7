// Every tool command reads a report piped in as it reads the same text from a run: the same
// facts kept and the same verdict (a run exits with the tool's status, a piped report, which
// has none, with 1 when it shows a failure). The run is a stand-in printing the text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "tool_stub.hpp"

namespace vesk::testing {
namespace {

// Reads the named file under tool_fixture into one string, which a case uses as the text its tool
// prints on out or err.
std::string fixture_text(const std::string& relative) { return slurp(tool_fixture(relative)); }

// One row of the table: the words vesk is given, the program the run starts, what that program
// prints and exits with, and the facts that both readings must keep.
struct Case {
  std::string name;
  std::vector<std::string> words;  // vesk's words, ending with the tool's
  std::string program;             // what the run starts
  std::string out, err;            // what the tool prints
  // Expected unchanged as vesk's status for the run; the piped verdict folds any nonzero value
  // into 1.
  int status = 0;                  // and exits with
  std::vector<std::string> facts;  // each in both outputs
  std::string piped = {};          // the report as piped, when not out then err (2>&1)
};

// go test's standard output for two failing tests in one package and a package that fails to
// build; the compiler's lines for that package are in GO_FAILING_ERR.
const std::string GO_FAILING_OUT =
    "--- FAIL: TestFails (0.00s)\n"
    "    pass_test.go:9: got 1, want 2\n"
    "--- FAIL: TestTable (0.00s)\n"
    "    --- FAIL: TestTable/bad (0.00s)\n"
    "        pass_test.go:18: Clean(\"a//b\") = \"a/b\", want \"a/b/\"\n"
    "FAIL\n"
    "FAIL\texample.com/m/pass\t0.116s\n"
    "FAIL\texample.com/m/broken [build failed]\n"
    "FAIL\n";
// go prints these build lines on standard error; the go case's piped report puts them ahead of the
// standard output text.
const std::string GO_FAILING_ERR =
    "# example.com/m/broken [example.com/m/broken.test]\n"
    "broken/broken_test.go:5:45: cannot use \"s\" (untyped string constant) as int value in variable declaration\n";

// Statuses are the tools' own, such as 101 for cargo and 2 for tsc, so the run check shows that
// vesk hands them back unchanged.
std::vector<Case> cases() {
  // Facts are substrings: one ending in a newline must match up to the end of a line, while a
  // fragment only has to appear somewhere in the output.
  return {
      {"pytest failures and errors", {"test", "pytest"}, "pytest", fixture_text("pytest/errors_default.txt"), "", 1,
       {"FAIL: test_errors.py::test_total_of_int\n", "TypeError: 'int' object is not iterable\n", "test_errors.py:5:",
        "FAIL: test_errors.py::test_compares\n", "{'a': 1} != {'a': 2}",
        "ERROR (\u00d73): test_errors.py::test_reads, test_errors.py::test_writes, test_errors.py::test_deletes\n",
        "ConnectionError: database is down\n", "ERROR: test_errors.py::test_config\n",
        "PASS: 1 | FAIL: 2 | ERROR: 4 | SKIP: 1 | XFAIL: 1 | XPASS: 1 | Duration: 60ms\n"}},
      {"pytest passing", {"test", "pytest"}, "pytest", "3 passed in 0.01s\n", "", 0, {"3 passed"}},
      {"cargo test failures", {"test", "cargo"}, "cargo", "", fixture_text("cargo/test_failing_human.txt"), 101,
       {"FAIL: tests::fails\n", "assertion `left == right` failed", "tests/src/lib.rs:17:9", "FAIL: tests::panics\n",
        "the answer was 42", "FAIL: tests::should_panic_but_returns\n", "PASS: 1 | FAIL: 4 | SKIP: 1"}},
      {"cargo test compile failure", {"test", "cargo"}, "cargo", "", fixture_text("cargo/test_build_error_human.txt"),
       101, {"BUILD FAILED", "broken/src/lib.rs:2:5 E0308 mismatched types", "expected `i32`, found `&str`"}},
      {"cargo test passing", {"test", "cargo"}, "cargo",
       "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n", "", 0,
       {"PASS: 2 | FAIL: 0"}},
      {"go test failures and a build failure", {"test", "go"}, "go", GO_FAILING_OUT, GO_FAILING_ERR, 1,
       {"FAIL: example.com/m/pass::TestFails\n", "pass_test.go:9: got 1, want 2",
        "FAIL: example.com/m/pass::TestTable/bad\n", "pass_test.go:18:", "FAIL: example.com/m/broken [build failed]\n",
        "broken/broken_test.go:5:45: cannot use", "PASS: 0 | FAIL: 3 | SKIP: 0"},
       GO_FAILING_ERR + GO_FAILING_OUT},
      {"go test passing", {"test", "go"}, "go", "ok  \texample.com/m/pass\t0.012s\n", "", 0, {"ok"}},
      {"jest failures", {"test", "jest"}, "jest", "", fixture_text("jest/text_failures.txt"), 1,
       {"FAIL: suite fails\n", "Expected: 3\n", "Received: 2\n", "sample.test.js:3:39", "FAIL: suite throws\n",
        "widget missing\n", "sample.test.js:4:32", "ERROR: broken.test.js\n", "cannot load\n",
        "PASS: 1 | FAIL: 2 | ERROR: 1 | SKIP: 1"}},
      {"jest passing", {"test", "jest"}, "jest", "", "Tests:       4 passed, 4 total\nTime:        1.2 s\n", 0,
       {"PASS: 4 | FAIL: 0 | SKIP: 0"}},
      {"vitest failures", {"test", "vitest"}, "vitest", fixture_text("vitest/default_reporter.out"),
       fixture_text("vitest/default_reporter.err"), 1,
       {"FAIL: object differs\n", "-     3,", "+     2,", "deep.test.mjs:3:31", "FAIL: string differs\n",
        "Expected: \"help\"\n", "Received: \"hello\"\n", "FAIL: suite fails\n", "expected 2 to be 3",
        "sample.test.mjs:4:39", "ERROR: broken.test.mjs\n", "Error: cannot load",
        "PASS: 3 | FAIL: 4 | ERROR: 1 | SKIP: 1"}},
      {"vitest passing", {"test", "vitest"}, "vitest", "      Tests  8 passed (8)\n", "", 0, {"8 passed"}},
      {"cargo build errors", {"build", "cargo"}, "cargo", "", fixture_text("cargo/build_error_human.txt"), 101,
       {"BUILD FAILED | warnings: 0 | errors: 2\n", "broken/src/lib.rs:2:5 E0308 mismatched types\n",
        "expected `i32`, found `&str`", "broken/src/lib.rs:7:5 E0308 mismatched types\n",
        "help: you can convert a `u32` to a `u16`"}},
      {"cargo build warnings", {"build", "cargo"}, "cargo", "", fixture_text("cargo/build_warnings_human.txt"), 0,
       {"BUILD OK | warnings: 3 | errors: 0\n", "warns/src/lib.rs:2:9 unused_variables unused variable: `unused`",
        "warns/src/lib.rs:11:4 dead_code function `never_called` is never used"}},
      {"clippy errors", {"build", "clippy"}, "cargo", "", fixture_text("cargo/build_error_human.txt"), 101,
       {"BUILD FAILED | warnings: 0 | errors: 2\n", "broken/src/lib.rs:7:5 E0308 mismatched types\n"}},
      // tsc's own two lines are shorter than their summary.
      {"tsc errors", {"build", "tsc"}, "tsc", fixture_text("tsc/errors.stdout"), "", 2,
       {"src/main.ts(1,7): error TS2322: Type 'string' is not assignable to type 'number'.",
        "src/main.ts(3,3): error TS2322"}},
      {"eslint errors", {"lint", "eslint"}, "eslint", fixture_text("eslint/stylish.out"), "", 1,
       {"/tmp/lintplay/js/a.js", "1:7", "no-unused-vars", "/tmp/lintplay/js/bad.js", "Parsing error: Unexpected token ="}},
      {"eslint warnings only", {"lint", "eslint"}, "eslint",
       "\n/tmp/p/a.js\n  2:1  warning  Unexpected console statement  no-console\n\n\u2716 1 problem (0 errors, 1 warning)\n",
       "", 0, {"no-console"}},
      {"mypy errors", {"lint", "mypy"}, "mypy", fixture_text("mypy/findings.out"), "", 1,
       {"[return-value]", "a.py:2", "Incompatible return value type"}},
      {"mypy clean", {"lint", "mypy"}, "mypy", fixture_text("mypy/clean.out"), "", 0, {"LINT OK"}},
      {"black files to reformat", {"lint", "black"}, "black", "", fixture_text("black/check_findings.err"), 1,
       {"a.py"}},
      {"black clean", {"lint", "black"}, "black", "", fixture_text("black/check_clean.err"), 0, {"LINT OK"}},
  };
}

// vesk reads each case twice: once by starting a program that prints the case's text, and once
// from standard input while the only program in its environment would print other text.
TEST(PipedAndRun, SameFactsAndVerdictPerTool) {
  // The table is printed for the record: facts kept piped and run, exit status piped and run.
  std::string table = "command | case | facts piped | facts run | exit piped | exit run\n";
  // SCOPED_TRACE adds the case name to every failure inside this iteration.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The stub prints out and err and exits with status; vesk must start it, and if it did not,
    // ASSERT_TRUE ends the whole test here, before the table is printed.
    ToolStub stub(c.program, c.out, c.err, c.status);
    RunResult run = run_vesk(c.words, with_env(stub.env()));
    ASSERT_TRUE(stub.ran());
    // vesk's output is streamed into the message, so a wrong status shows what vesk printed.
    EXPECT_EQ(run.status, c.status) << run.out << run.err;

    // If vesk started this program despite piped input, ran() would fail and its one line would
    // replace the report, so the facts would go missing too.
    ToolStub untouched(c.program, "the tool ran\n", "", 0);
    // For example, the pytest failure case has an empty err, so the report is the fixture text
    // alone, while the go case uses its piped text with err first.
    std::string report = c.piped.empty() ? c.out + c.err : c.piped;
    RunOptions options = with_env(untouched.env());
    // Giving vesk standard input is what makes it read a report instead of starting the tool.
    options.stdin_text = report;
    RunResult piped = run_vesk(c.words, options);
    EXPECT_FALSE(untouched.ran()) << "a piped report runs no tool";
    // A piped report has no exit status, so the run's status is folded: 0 stays 0, and 101 from
    // cargo or 2 from tsc becomes 1.
    EXPECT_EQ(piped.status, c.status == 0 ? 0 : 1) << piped.out << piped.err;

    // These counts only feed the printed table; the EXPECTs below already fail the test for any
    // lost fact.
    std::size_t kept_run = 0, kept_piped = 0;
    for (const std::string& fact : c.facts) {
      // Facts are looked for on standard output only, so a fact that reaches only standard error
      // counts as lost.
      bool in_run = run.out.find(fact) != std::string::npos;
      bool in_piped = piped.out.find(fact) != std::string::npos;
      kept_run += in_run ? 1 : 0;
      kept_piped += in_piped ? 1 : 0;
      EXPECT_TRUE(in_run) << "run lost: " << fact << "\n" << run.out;
      EXPECT_TRUE(in_piped) << "piped lost: " << fact << "\n" << piped.out;
    }
    // Decoration is never a test.
    EXPECT_EQ(piped.out.find("FAIL: _"), std::string::npos) << piped.out;
    // When every fact is kept, a row reads like "vesk test pytest | pytest passing | 1/1 | 1/1 | 0
    // | 0".
    table += fmt::format("vesk {} {} | {} | {}/{} | {}/{} | {} | {}\n", c.words[0], c.words[1], c.name, kept_piped,
                         c.facts.size(), kept_run, c.facts.size(), piped.status, run.status);
  }
  // The table is printed once, after all cases, even if some EXPECTs failed; only a failed ASSERT
  // skips it.
  std::fputs(table.c_str(), stdout);
}

}  // namespace
}  // namespace vesk::testing
