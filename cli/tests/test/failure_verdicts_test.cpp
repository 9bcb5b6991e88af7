// Recorded reports of real tools, piped and run, that show a failure the tests' own verdicts do
// not carry (an abort, an interruption, an error outside any test, a report cut off, the tool's
// own verdict), invite an invented test (a test's own print shaped like a result, a logged
// "Console" block) or hold many failures of one kind. No such report reads as a pass: its first
// line says how the run failed, a run exits with the tool's status and a piped report, which has
// none, with 1; no test is invented; distinct failures are named within the cap. A report so
// short that its summary would be longer is printed as the tool wrote it (the guardrail): the
// tool's own words then say it, and the exit status still does.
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

// Reads one recorded tool report whole, found by its path relative to the tool fixtures, so each
// row of the table can replay a real run's bytes.
std::string fixture_text(const std::string& relative) { return slurp(tool_fixture(relative)); }

// One recorded tool run, replayed twice: once through a stub standing in for the tool, with its
// recorded standard output, standard error and exit status, and once piped to vesk as the combined
// report. Rows are aggregates filled by position, so to set a later field such as tool_text a row
// must also give facts, invented and piped_status, as the rows that set tool_text do.
struct Case {
  std::string name;
  // The first word is vesk's subcommand and the second the tool's name; the piped run keeps only
  // these two, plus "run" for vitest.
  std::vector<std::string> words;  // vesk's words, ending with the tool's and the user's
  // The program name the stub answers to; the run must reach it, or the test stops.
  std::string program;             // what the run starts
  std::string out, err;            // what the run prints
  // The recorded exit status, which the stub returns and which vesk must pass on unchanged when it
  // runs the tool.
  int status = 0;                  // and exits with
  // Several rows build this by concatenating the recorded standard output and standard error, the
  // way a 2>&1 pipe would interleave them at the end; others use a separately recorded
  // human-readable report.
  std::string piped;               // the report as piped (2>&1)
  // An empty prefix matches any first line, which rows use when only the kept facts matter.
  std::string first_line;          // how the first line begins, piped and run
  std::vector<std::string> facts = {};      // each in both outputs
  // Names, counts or words that appear in the tool's text but must not show up as results in a
  // summary, such as a printed line shaped like a failing test.
  std::vector<std::string> invented = {};   // in neither output
  // Rows whose report shows no failure set this to 0, since a piped report has no exit status of
  // its own to pass on.
  int piped_status = 1;                     // a piped report that shows a failure exits 1
  // Checked as a summary is, whatever its first line: the tool's own text that is the right
  // output, or a summary that must never fall back to the tool's text.
  bool tool_text = false;
};

// With no newline, find gives npos and the substring is the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// How one output reads: vesk's summary, its first line as expected and every fact kept, or the
// tool's own text whole in its place; no invented name either way.
struct Reading {
  // Set when the output was checked as a summary rather than accepted as the tool's own text.
  bool summary = false;
  // True only when every check on this output held: its first line, every fact and the absence of
  // every invented string.
  bool right = false;
};

// vesk's summaries begin with one of these; the tool's own text ("=== RUN", "FAIL\tpkg", pytest's
// session line, ESLint's blank line) with none.
bool is_summary(const std::string& out) {
  // "FAIL (" matches the grouped form that counts many failures of one kind, such as a
  // parametrised test failing forty times; the other prefixes cover single failures, errors,
  // stops, lint and build results and passing totals.
  for (std::string_view head : {"FAIL: ", "FAIL (", "ERROR: ", "ERROR (", "ABORTED: ", "INTERRUPTED: ", "LINT ",
                                "PASS: ", "SKIP: ", "BUILD "}) {
    if (out.starts_with(head)) return true;
  }
  return false;
}

// Checks one output against a row and records any mismatch with EXPECT, so one failing check does
// not hide the others. An output that does not start like a summary is taken as the tool's own
// text and passes whole, unless the row sets tool_text, which forces the full checks so the tool's
// text itself must carry the first line and facts.
Reading read_output(const std::string& out, const Case& c) {
  Reading reading;
  // With tool_text set, the output is checked in full even when its first line starts with no
  // summary prefix.
  reading.summary = c.tool_text || is_summary(out);
  // Only a summary's first line is held to the row's prefix; the tool's own text is right whatever
  // it begins with.
  reading.right = !reading.summary || first_line(out).starts_with(c.first_line);
  EXPECT_TRUE(reading.right) << out;
  for (const std::string& fact : c.facts) {
    // A fact is required only in a summary, since the tool's own text is by its nature complete.
    bool kept = !reading.summary || out.find(fact) != std::string::npos;
    EXPECT_TRUE(kept) << "lost: " << fact << "\n" << out;
    reading.right = reading.right && kept;
  }
  for (const std::string& made_up : c.invented) {
    // Invented strings are searched for only in a summary, as the tool's own text may legitimately
    // contain them, for example a test's own print shaped like a result.
    bool invented = reading.summary && out.find(made_up) != std::string::npos;
    EXPECT_FALSE(invented) << "invented: " << made_up << "\n" << out;
    reading.right = reading.right && !invented;
  }
  return reading;
}

// Builds the table of recorded runs, each row in field order: name, words, program, out, err,
// status, piped, first_line, facts, invented, piped_status and tool_text. Fixtures are read from
// disk each time this is called.
std::vector<Case> cases() {
  // Reports used in more than one field are read once here and reused, so the vitest row's piped
  // text is exactly its out followed by its err.
  const std::string vitest_out = fixture_text("vitest/outside_error.out");
  const std::string vitest_err = fixture_text("vitest/outside_error.err");
  const std::string pytest_many = fixture_text("pytest/many_failures.txt");
  // Rows up to the comment below cover aborts, interruptions, errors outside any test, cut-off
  // reports, invented results and many failures of one kind; later rows cover quiet and filtered
  // runs, builds, linters and formatters.
  return {
      {"cargo test binary aborted",
       {"test", "cargo"},
       "cargo",
       fixture_text("cargo/test_abort.stdout"),
       fixture_text("cargo/test_abort.stderr"),
       101,
       fixture_text("cargo/test_abort_human.txt"),
       "ABORTED: `-p vesk_fixture_crash --lib` (signal: 6, SIGABRT: process abort signal)",
       {"PASS: 2 | FAIL: 0"}},
      {"vitest error outside any test, a timeout, a todo and a file that cannot load",
       {"test", "vitest", "run"},
       "vitest",
       vitest_out,
       vitest_err,
       1,
       vitest_out + vitest_err,
       "ERROR: Uncaught Exception: Error: late boom from timer",
       {"late.test.mjs:5:11", "This error originated in \"late.test.mjs\" test file",
        "ERROR: broken.test.mjs\n", "Error: cannot load", "FAIL: takes too long\n", "Error: Test timed out in 300ms.",
        "PASS: 3 | FAIL: 1 | ERROR: 2 | SKIP: 1"},
       {"STACK_TRACE_ERROR", "FAIL: broken"}},
      {"vitest's JSON report asked for: the failed file first, the todo a skip",
       {"test", "vitest", "run", "--reporter=json"},
       "vitest",
       fixture_text("vitest/outside_error_report.json"),
       "",
       1,
       fixture_text("vitest/outside_error_report.json"),
       "ERROR: /tmp/vesk-vitest-verdicts/broken.test.mjs",
       {"FAIL: takes too long\n", "PASS: 3 | FAIL: 1 | ERROR: 1 | SKIP: 1"}},
      {"jest logs in passing and failing files, a todo and a file that cannot load",
       {"test", "jest"},
       "jest",
       fixture_text("jest/console_report.json"),
       fixture_text("jest/console_report.stderr"),
       1,
       fixture_text("jest/console_text.stderr"),
       "ERROR: ",  // the report names the file by its whole path, the text by the project's
       {"broken.test.js\n", "FAIL: logs and fails\n", "Expected: 3", "Received: 2", "fails.test.js:3:25", "cannot load",
        "PASS: 2 | FAIL: 1 | ERROR: 1 | SKIP: 1"},
       {"Console", "loading widgets"}},
      {"eslint --max-warnings 0 exceeded",
       {"lint", "eslint", "--max-warnings", "0", "warns.js"},
       "eslint",
       fixture_text("eslint/max_warnings_json.out"),
       fixture_text("eslint/max_warnings_json.err"),
       1,
       fixture_text("eslint/max_warnings_stylish.out"),
       "LINT FAILED: ESLint found too many warnings (maximum: 0).",
       {"no-console", "2:1", "Unexpected console statement"}},
      {"pytest interrupted",
       {"test", "pytest", "-p", "no:cacheprovider", "test_hang.py"},
       "pytest",
       fixture_text("pytest/interrupted.txt"),
       "",
       2,
       fixture_text("pytest/interrupted.txt"),
       "INTERRUPTED: KeyboardInterrupt at /tmp/pyv/test_hang.py:9",
       {"PASS: 1 | FAIL: 0"}},
      {"go test -v interrupted",
       {"test", "go", "-count=1", "-v", "./slow/"},
       "go",
       fixture_text("go/test_verbose_interrupted.txt"),
       "",
       1,
       fixture_text("go/test_verbose_interrupted.txt"),
       "FAIL: TestSlow",
       {"PASS: TestQuick\n", "PASS: 1 | FAIL: 1"}},
      {"go test -json interrupted",
       {"test", "go", "-count=1", "./slow/"},
       "go",
       fixture_text("go/test_json_interrupted.stdout"),
       "",
       1,
       fixture_text("go/test_json_interrupted.stdout"),
       "ABORTED: the test binary of example.com/vesk/fixture/slow ended while TestSlow ran",
       {"TestSlow", "FAIL\texample.com/vesk/fixture/slow\t5.696s"}},
      {"go test -v cut off inside a test",
       {"test", "go", "-count=1", "-v", "./slow/"},
       "go",
       fixture_text("go/test_verbose_cut_off.txt"),
       "",
       130,
       fixture_text("go/test_verbose_cut_off.txt"),
       "INTERRUPTED: the report ends while TestSlow runs",
       {"PASS: TestQuick"}},
      {"pytest -rA: a passing test printed result lines",
       {"test", "pytest", "-p", "no:cacheprovider", "-rA", "tests/test_ghost.py"},
       "pytest",
       fixture_text("pytest/printed_results_rA.txt"),
       "",
       1,
       fixture_text("pytest/printed_results_rA.txt"),
       "FAIL: tests/test_ghost.py::test_real_failure",
       {"E       assert (2 + 2) == 5", "PASS: 1 | FAIL: 1"},
       {"test_invented", "test_made_up", "FAIL: tests/test_ghost.py::test_ghost\n", "not really"}},
      {"pytest -s -v: a passing test printed result lines",
       {"test", "pytest", "-p", "no:cacheprovider", "-s", "-v", "tests/test_ghost.py"},
       "pytest",
       fixture_text("pytest/printed_results_s_v.txt"),
       "",
       1,
       fixture_text("pytest/printed_results_s_v.txt"),
       "FAIL: tests/test_ghost.py::test_real_failure",
       {"PASS: 1 | FAIL: 1"},
       {"test_invented", "test_made_up", "FAIL: tests/test_ghost.py::test_ghost\n"}},
      {"pytest: 40 failures of one parametrised test and three distinct ones",
       {"test", "pytest", "-p", "no:cacheprovider", "test_many.py"},
       "pytest",
       pytest_many,
       "",
       1,
       pytest_many,
       "FAIL (\u00d740): test_many.py::test_param[0], test_many.py::test_param[1],",
       {", +30 more\n", "E       AssertionError: n was 0", "FAIL: test_many.py::test_typeerror\n",
        "TypeError: object of type 'int' has no len()", "FAIL: test_many.py::test_dict_diff\n",
        "{'b': 2} != {'b': 3}", "FAIL: test_many.py::test_exit_code\n", "SystemExit: 3", "PASS: 0 | FAIL: 43"},
       {"more failed tests"}},
      {"pytest -x: the stop is said",
       {"test", "pytest", "-p", "no:cacheprovider", "-x", "test_many.py"},
       "pytest",
       fixture_text("pytest/stop_after_first.txt"),
       "",
       1,
       fixture_text("pytest/stop_after_first.txt"),
       "FAIL: test_many.py::test_param[0]",
       {"stopping after 1 failures\nPASS: 0 | FAIL: 1", ">       assert n < 0, f\"n was {n}\""}},
      {"go: 40 failing subtests of one table test, a failed check and a nil-map panic",
       {"test", "go", "-count=1", "./many/"},
       "go",
       fixture_text("go/test_json_many.stdout"),
       "",
       1,
       fixture_text("go/test_text_many.txt"),
       "FAIL",
       {"FAIL (\u00d740): TestTable/case_0, TestTable/case_1, ", "many_test.go:12: double(0) = 0, want 1", "FAIL: TestWrongLength\n", "many_test.go:20: len = 3, want 4",
        "FAIL: TestNilMap\n", "panic: assignment to entry in nil map", "many/many_test.go:26"},
       {"more failed tests"}},
      {"pytest: the interpreter crashed (SIGSEGV) before the totals",
       {"test", "pytest", "-p", "no:cacheprovider", "test_sig.py"},
       "pytest",
       fixture_text("pytest/killed_segv.txt"),
       "",
       139,
       fixture_text("pytest/killed_segv.txt"),
       "ABORTED: Fatal Python error: Segmentation fault",
       {"test_sig.py\", line 7 in test_crash"},
       {"PASS: "}},
      {"pytest ended by SIGTERM before the totals",
       {"test", "pytest", "-p", "no:cacheprovider", "test_term.py"},
       "pytest",
       fixture_text("pytest/killed_term.txt"),
       "",
       143,
       fixture_text("pytest/killed_term.txt"),
       "INTERRUPTED: the report ends before pytest's totals",
       {"test_term.py ."},
       {"PASS: "}},
      {"pytest -s: a passing test prints pytest's KeyboardInterrupt banner",
       {"test", "pytest", "-p", "no:cacheprovider", "-s", "test_banner.py"},
       "pytest",
       fixture_text("pytest/printed_interrupt_s.txt"),
       "",
       0,
       fixture_text("pytest/printed_interrupt_s.txt"),
       "PASS: 2 | FAIL: 0",
       {},
       {"INTERRUPTED", "elsewhere.py"},
       0},
      {"pytest -rA: a passing test prints pytest's KeyboardInterrupt banner",
       {"test", "pytest", "-p", "no:cacheprovider", "-rA", "test_banner.py"},
       "pytest",
       fixture_text("pytest/printed_interrupt_rA.txt"),
       "",
       0,
       fixture_text("pytest/printed_interrupt_rA.txt"),
       "PASS: 2 | FAIL: 0",
       {},
       {"INTERRUPTED", "elsewhere.py"},
       0},
      {"go test -v: a passing test prints lines beginning FAIL: and panic:",
       {"test", "go", "-count=1", "-v", "./logs/"},
       "go",
       fixture_text("go/test_verbose_printed_verdicts.txt"),
       "",
       0,
       fixture_text("go/test_verbose_printed_verdicts.txt"),
       "PASS: TestLogsFailWords",
       {"PASS: 2 | FAIL: 0"},
       {"FAIL: TestLogsFailWords", "FAIL: this line"},
       0},
      {"go test without -v: packages passed",
       {"test", "go", "-count=1", "./quiet/", "./logs/"},
       "go",
       fixture_text("go/test_json_quiet_ok.stdout"),
       "",
       0,
       fixture_text("go/test_text_quiet_ok.txt"),
       "PASS",
       {},
       {"PASS: 0"},
       0},
      {"go test -race: the data race report is kept",
       {"test", "go", "-count=1", "-race", "./race/"},
       "go",
       fixture_text("go/test_json_race.stdout"),
       "",
       1,
       fixture_text("go/test_text_race.txt"),
       "FAIL: TestRace",
       {"WARNING: DATA RACE", "Read at 0x", "Previous write at 0x", "race_test.go:15",
        "race detected during execution of test"},
       {"Goroutine 9 (running) created at"}},
      {"go test: a test calls os.Exit(3)",
       {"test", "go", "-count=1", "./exit3/"},
       "go",
       fixture_text("go/test_json_exit3.stdout"),
       "",
       1,
       fixture_text("go/test_text_exit3.txt"),
       "ABORTED: the test binary of example.com/vfix/exit3 ended while TestExit ran (go test -json gives no exit "
       "status)",
       {"TestExit", "FAIL\texample.com/vfix/exit3\t0.060s"},
       {"exit status 1", "exit status 2"}},
      {"a go test binary cut by SIGTERM inside a test",
       {"test", "go", "-count=1", "-v", "./slow/"},
       "go",
       fixture_text("go/test_binary_sigterm_v.txt"),
       "",
       143,
       fixture_text("go/test_binary_sigterm_v.txt"),
       "INTERRUPTED: the report ends while TestSlow runs",
       {"PASS: TestQuick"}},
      {"cargo test: a failing test printed 300 lines before its panic, and a failing doctest",
       {"test", "cargo", "--no-fail-fast"},
       "cargo",
       fixture_text("cargo/test_noisy.stdout"),
       fixture_text("cargo/test_noisy.stderr"),
       101,
       fixture_text("cargo/test_noisy_human.txt"),
       "FAIL",
       {"src/lib.rs:13:44", "sum of the parts was 6 not 7", "src/lib.rs - add_one (line 3)", "FAIL: 2"}},
      {"cargo test: fourteen failing doctests and a failing unit test, each counted once",
       {"test", "cargo", "--no-fail-fast"},
       "cargo",
       fixture_text("cargo/test_doctests.stdout"),
       fixture_text("cargo/test_doctests.stderr"),
       101,
       fixture_text("cargo/test_doctests_human.txt"),
       "FAIL: tests::unit_fails",
       {"unit test broke", "src/lib.rs:131:9", "FAIL (×14): src/lib.rs - add_", "PASS: 1 | FAIL: 15 |"},
       {"FAIL: 16", "(×15)", "FAIL: src/lib.rs - add_"}},
      {"cargo test --doc: fourteen failing doctests, each counted once",
       {"test", "cargo", "--doc"},
       "cargo",
       fixture_text("cargo/test_doctests_doc.stdout"),
       fixture_text("cargo/test_doctests_doc.stderr"),
       101,
       fixture_text("cargo/test_doctests_doc_human.txt"),
       "FAIL (×14): src/lib.rs - add_",
       {"Test executable failed (exit status: 101).", "PASS: 0 | FAIL: 14 |"},
       {"FAIL: 15", "(×15)", "FAIL: src/lib.rs - add_"}},
      {"cargo test with a flag cargo does not know",
       {"test", "cargo", "--bogus"},
       "cargo",
       fixture_text("cargo/test_bad_flag.stdout"),
       fixture_text("cargo/test_bad_flag.stderr"),
       1,
       fixture_text("cargo/test_bad_flag_human.txt"),
       "error: unexpected argument '--bogus' found",
       {"Usage: cargo test [TESTNAME]"},
       {"--message-format"},
       1,
       true},
      // Test runners: quiet and filtered cargo runs, a failure's end kept under a long log, what
      // go prints beyond the verdicts when asked, pytest's collection and usage errors and skip
      // reasons, and a vitest file that cannot import.
      {"cargo test -q: five failing tests",
       {"test", "cargo", "-q"},
       "cargo",
       fixture_text("cargo/test_quiet.stdout"),
       fixture_text("cargo/test_quiet.stderr"),
       101,
       fixture_text("cargo/test_quiet_human.txt"),
       "FAIL: tests::",
       {"FAIL: tests::explicit_panic\n", "src/lib.rs:11:35", "config file missing: /etc/app.toml",
        "FAIL: tests::returns_err\n", "Error: \"parse failed at line 4\"", "FAIL: tests::unwraps_none\n",
        "src/lib.rs:10:62", "FAIL: tests::wrong_sign\n", "sum of negatives was -2", "FAIL: tests::wrong_sum\n",
        "src/lib.rs:8:30", "left: 4", "right: 5", "PASS: 2 | FAIL: 5 | SKIP: 1"},
       {"more failed tests"},
       1,
       true},
      {"cargo test with a name that matches no test",
       {"test", "cargo", "nonexist"},
       "cargo",
       fixture_text("cargo/test_filtered.stdout"),
       fixture_text("cargo/test_filtered.stderr"),
       0,
       fixture_text("cargo/test_filtered_human.txt"),
       "PASS: 0 | FAIL: 0 | SKIP: 0 | 8 filtered out",
       {},
       {},
       0},
      {"go test: a failing test logged 25 lines before its failure",
       {"test", "go", "-count=1", "./longlog/"},
       "go",
       fixture_text("go/test_json_long_log.stdout"),
       "",
       1,
       fixture_text("go/test_text_long_log.txt"),
       "FAIL: TestMigrations",
       {"l_test.go:9: migration 026 failed: column \"email\" already exists", "applied migration 025",
        "applied migration 001"}},
      {"go test -bench: a benchmark's results and a failing benchmark's message",
       {"test", "go", "-count=1", "-run", "^$", "-bench", ".", "-benchtime=100x", "./bench/"},
       "go",
       fixture_text("go/test_json_bench.stdout"),
       "",
       1,
       fixture_text("go/test_text_bench.txt"),
       "FAIL: BenchmarkBroken",
       {"b_test.go:16: fixture not loaded: data/bench.bin", "BenchmarkJoin-8 100 ", " ns/op\n"}},
      {"go test -cover: the coverage",
       {"test", "go", "-count=1", "-cover", "./cover/"},
       "go",
       fixture_text("go/test_json_cover.stdout"),
       "",
       0,
       fixture_text("go/test_text_cover.txt"),
       "",
       {"coverage: 100.0% of statements"},
       {},
       0,
       true},
      {"pytest: a test file that does not parse",
       {"test", "pytest", "-p", "no:cacheprovider", "test_syntax.py"},
       "pytest",
       fixture_text("pytest/collect_syntax_error.txt"),
       "",
       2,
       fixture_text("pytest/collect_syntax_error.txt"),
       "ERROR: test_syntax.py",
       {"File \"/tmp/rn2/py/test_syntax.py\", line 1", "def test_y(:", "SyntaxError: invalid syntax",
        "ERROR: 1"}},
      {"pytest -rs: the skip reasons asked for",
       {"test", "pytest", "-p", "no:cacheprovider", "-rs", "test_skips.py"},
       "pytest",
       fixture_text("pytest/skip_reasons_rs.txt"),
       "",
       0,
       fixture_text("pytest/skip_reasons_rs.txt"),
       "SKIP: test_skips.py:7: needs a running postgres on port 5432",
       {"test_skips.py:11: windows paths only", "test_skips.py:16: fixture data/big.csv not downloaded",
        "PASS: 1 | FAIL: 0 | SKIP: 3"},
       {},
       0},
      {"pytest collected no test (exit 5)",
       {"test", "pytest", "-p", "no:cacheprovider", "empty"},
       "pytest",
       fixture_text("pytest/no_tests.txt"),
       "",
       5,
       fixture_text("pytest/no_tests.txt"),
       "ERROR: no tests ran",
       {"PASS: 0 | FAIL: 0"},
       {"INTERRUPTED"}},
      {"pytest given a file that does not exist (exit 4)",
       {"test", "pytest", "-p", "no:cacheprovider", "nothere.py"},
       "pytest",
       fixture_text("pytest/not_found.out"),
       fixture_text("pytest/not_found.err"),
       4,
       fixture_text("pytest/not_found.out") + fixture_text("pytest/not_found.err"),
       "ERROR: file or directory not found: nothere.py",
       {},
       {"INTERRUPTED", "no tests ran"}},
      {"vitest: the only test file cannot import a module",
       {"test", "vitest", "run"},
       "vitest",
       fixture_text("vitest/import_error.out"),
       fixture_text("vitest/import_error.err"),
       1,
       fixture_text("vitest/import_error.out") + fixture_text("vitest/import_error.err"),
       "ERROR: import.test.mjs",
       {"Error: Cannot find module './missing-module.mjs' imported from", "import.test.mjs:2:1",
        "PASS: 0 | FAIL: 0 | ERROR: 1"},
       {},
       1,
       true},
      {"vitest finds no test file: its own text, its reason first",
       {"test", "vitest", "run"},
       "vitest",
       fixture_text("vitest/no_test_files.out"),
       fixture_text("vitest/no_test_files.err"),
       1,
       fixture_text("vitest/no_test_files.out") + fixture_text("vitest/no_test_files.err"),
       "No test files found, exiting with code 1",
       {"include: **/*.{test,spec}.?(c|m)[jt]s?(x)"},
       {},
       1,
       true},
      {"prettier --check finds three files to format",
       {"lint", "prettier", "--check", "a.js", "b.js", "c.ts", "ok.js"},
       "prettier",
       fixture_text("prettier/check_several.out"),
       fixture_text("prettier/check_several.err"),
       1,
       fixture_text("prettier/check_several.out") + fixture_text("prettier/check_several.err"),
       "LINT FAILED: prettier: 3 files not formatted",
       {"a.js", "b.js", "c.ts"},
       {"LINT: 0 errors", "ok.js"}},
      {"black --check finds three files to reformat",
       {"lint", "black", "--check", "."},
       "black",
       "",
       fixture_text("black/check_several.err"),
       1,
       fixture_text("black/check_several.err"),
       "LINT FAILED: black: 3 files not formatted",
       {"/tmp/vesk-fmt-check/a.py", "/tmp/vesk-fmt-check/b.py", "/tmp/vesk-fmt-check/c.py"},
       {"LINT: 0 errors", "ok.py"}},
      {"rustfmt --check finds two files to format",
       {"lint", "rustfmt", "--check", "a.rs", "b.rs", "ok.rs"},
       "rustfmt",
       fixture_text("rustfmt/check_several.out"),
       "",
       1,
       fixture_text("rustfmt/check_several.out"),
       "LINT FAILED: rustfmt: 2 files not formatted",
       {"/tmp/vesk-fmt-check/a.rs:1", "/tmp/vesk-fmt-check/b.rs:1"},
       {"LINT: 0 errors", "ok.rs"}},
      {"dprint check finds three files to format",
       {"lint", "dprint", "check"},
       "dprint",
       fixture_text("dprint/check_several.out"),
       fixture_text("dprint/check_several.err"),
       20,
       fixture_text("dprint/check_several.out"),
       "LINT FAILED: dprint: 3 files not formatted",
       {"/tmp/vesk-fmt-check/a.js", "/tmp/vesk-fmt-check/b.js", "/tmp/vesk-fmt-check/c.ts"},
       {"LINT: 0 errors", "ok.js"}},
      {"gofmt -l lists two files and exits 0: it has no failing check",
       {"lint", "gofmt", "-l", "."},
       "gofmt",
       fixture_text("gofmt/list_several.out"),
       "",
       0,
       fixture_text("gofmt/list_several.out"),
       "",
       {"a.go", "b.go"},
       {"LINT FAILED", "ok.go"},
       0},
      {"tsc --listFiles --noEmit with type errors keeps the file list",
       {"build", "tsc", "--listFiles", "--noEmit"},
       "tsc",
       fixture_text("tsc/list_files_errors.txt"),
       "",
       1,
       fixture_text("tsc/list_files_errors.txt"),
       "src/main.ts(1,7): error TS2322",
       {"lib.es5.d.ts", "/tmp/tsc-project/src/main.ts", "src/main.ts(7,14): error TS2741"},
       {},
       1,
       true},
      {"cargo build: a label right of a secondary label",
       {"build", "cargo"},
       "cargo",
       "",
       fixture_text("cargo/build_secondary_label_human.txt"),
       101,
       fixture_text("cargo/build_secondary_label_human.txt"),
       "",
       {"expected `String`, found `u64`", "src/lib.rs:1:30", "src/lib.rs:4:21"}},
      // Builds, linters and formatters: a clean build passes, a failure is named first.
      {"cargo build with nothing to say is a clean build",
       {"build", "cargo"},
       "cargo",
       "",
       fixture_text("cargo/build_clean_human.txt"),
       0,
       fixture_text("cargo/build_clean_human.txt"),
       "BUILD OK | warnings: 0 | errors: 0",
       {},
       {"BUILD FAILED"},
       0},
      {"tsc --pretty with four errors",
       {"build", "tsc", "--pretty"},
       "tsc",
       fixture_text("tsc/pretty_errors.stdout"),
       "",
       1,
       fixture_text("tsc/pretty_errors.stdout"),
       "BUILD FAILED | warnings: 0 | errors: 4",
       {"src/main.ts:7:14 TS2741", "src/main.ts:6:30 'y' is declared here.",
        "Type 'number' is not assignable to type 'string'."}},
      {"eslint finds two errors and a warning",
       {"lint", "eslint", "."},
       "eslint",
       fixture_text("eslint/json_findings.out"),
       "",
       1,
       fixture_text("eslint/stylish.out"),
       "LINT FAILED: eslint: 2 errors, 1 warning",
       {"/tmp/lintplay/js/a.js", "1:7", "no-unused-vars", "Parsing error: Unexpected token"}},
      {"mypy finds one error",
       {"lint", "mypy", "a.py"},
       "mypy",
       fixture_text("mypy/findings.out"),
       "",
       1,
       fixture_text("mypy/findings.out"),
       "LINT FAILED: mypy: 1 error",
       {"a.py:2", "(got \"int\", expected \"str\")", "[return-value]"}},
      {"mypy --pretty wraps two of three errors",
       {"lint", "mypy", "--pretty", "app.py"},
       "mypy",
       fixture_text("mypy/pretty_findings.out"),
       "",
       1,
       fixture_text("mypy/pretty_findings.out"),
       "LINT FAILED: mypy: 3 errors",
       {"app.py:2", "expected \"int\")", "[return-value]", "[arg-type]", "app.py:10"},
       {"(unknown)"}},
      {"black . writes three files and names them",
       {"lint", "black", "."},
       "black",
       "",
       fixture_text("black/write_several.err"),
       0,
       fixture_text("black/write_several.err"),
       "LINT OK | black (3 files formatted)",
       {"/tmp/vesk-fmt-write/a.py", "/tmp/vesk-fmt-write/b.py", "/tmp/vesk-fmt-write/c.py"},
       {"LINT FAILED"},
       0},
      {"prettier --write writes three files and names them",
       {"lint", "prettier", "--write", "a.js", "b.js", "c.js", "ok.js"},
       "prettier",
       fixture_text("prettier/write_several.out"),
       "",
       0,
       fixture_text("prettier/write_several.out"),
       "LINT OK | prettier (3 files formatted)",
       {"a.js", "b.js", "c.js"},
       {"LINT FAILED", "ok.js"},
       0},
  };
}

// For each row, runs vesk over a stub that replays the recorded tool, then pipes the recorded
// report to vesk with the tool's own arguments dropped, and checks both outputs and both exit
// statuses. It also tallies how many of the outputs were right and how many were summaries, and
// prints a table of first lines and statuses whether or not the checks pass.
TEST(FailureVerdicts, FirstLineAndStatusPipedAndRun) {
  // The table is printed for the record.
  std::string table = "case | first line piped | first line run | exit piped | exit run\n";
  std::size_t right = 0;
  std::size_t summaries = 0;
  for (const Case& c : cases()) {
    // Every expectation inside the loop is reported under the row's name.
    SCOPED_TRACE(c.name);
    // The stub stands in for the tool through the environment given to vesk, replaying the
    // recorded output and exit status.
    ToolStub stub(c.program, c.out, c.err, c.status);
    // The row's words include the tool's own arguments, so this is a normal run of the tool
    // through vesk.
    RunResult run = run_vesk(c.words, with_env(stub.env()));
    // If the stub never ran, vesk's output would not reflect the recorded report; ASSERT ends the
    // whole test here, skipping the remaining rows.
    ASSERT_TRUE(stub.ran());

    // What the user's words would pipe in: vesk's words alone, the tool's own arguments gone.
    std::vector<std::string> piped_words(c.words.begin(), c.words.begin() + 2);
    // Every vitest row names the tool with its run subcommand, so the piped words keep it after
    // the tool's name.
    if (c.words[1] == "vitest") piped_words.push_back("run");
    // A second stub that prints a marker and exits 0 if started; with it on the path, a piped run
    // that wrongly started the tool would be caught below.
    ToolStub untouched(c.program, "the tool ran\n", "", 0);
    RunOptions options = with_env(untouched.env());
    // The recorded report is fed on standard input, as if piped from the tool with 2>&1.
    options.stdin_text = c.piped;
    RunResult piped = run_vesk(piped_words, options);
    EXPECT_FALSE(untouched.ran()) << "a piped report runs no tool";

    // A run passes on the tool's own status, for example 101 from cargo or 143 after SIGTERM.
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // A piped report carries no status, so vesk must derive one: 1 when the report shows a
    // failure, 0 when it shows none, as set per row.
    EXPECT_EQ(piped.status, c.piped_status) << piped.out << piped.err;
    // Both outputs are held to the same row: the same first line, the same facts and the same
    // forbidden strings.
    Reading run_reading = read_output(run.out, c);
    Reading piped_reading = read_output(piped.out, c);
    // Each row adds up to two, one for each output that read right and exited with the expected
    // status.
    right += (run_reading.right && run.status == c.status ? 1 : 0) + (piped_reading.right && piped.status == c.piped_status ? 1 : 0);
    // Counts outputs read as summaries, so the table shows how many rows fell back to the tool's
    // own text.
    summaries += (run_reading.summary ? 1 : 0) + (piped_reading.summary ? 1 : 0);
    auto shown = [](const std::string& out, const Reading& reading) {
      // Outputs taken as the tool's own text are marked in the table, so a reader can tell them
      // from vesk's summaries.
      return reading.summary ? first_line(out) : "(the tool's own text) " + first_line(out);
    };
    table += fmt::format("{} | {} | {} | {} | {}\n", c.name, shown(piped.out, piped_reading), shown(run.out, run_reading),
                         piped.status, run.status);
  }
  // The denominator is two outputs per row, one run and one piped.
  table += fmt::format("{} of {} outputs right, {} of them summaries\n", right, 2 * cases().size(), summaries);
  // Printed to standard output for the record; the table decides nothing, the EXPECT checks above
  // do.
  std::fputs(table.c_str(), stdout);
}

// A formatter's report of the files it wrote is read when piped, whatever write flag the words
// repeat: the formatter never runs on the pipe.
TEST(FailureVerdicts, PipedWriteReportIsRead) {
  // Both spellings of the write flag are tried, since either may be repeated in the words given
  // for a piped report.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"lint", "prettier", "-w"}, {"lint", "prettier", "--write"}}) {
    SCOPED_TRACE(words.back());
    // If this stub were started, vesk would see status 2 and this error, so a status of 0 and no
    // "No parser" in the output show the piped report was read instead of the formatter being run.
    ToolStub untouched("prettier", "", "[error] No parser and no file path given\n", 2);
    RunOptions options = with_env(untouched.env());
    // The recorded output of a formatter run that wrote files, which vesk should read as a passing
    // report.
    options.stdin_text = fixture_text("prettier/write.out");
    RunResult piped = run_vesk(words, options);
    EXPECT_FALSE(untouched.ran());
    // A piped write report shows no failure, so vesk exits 0.
    EXPECT_EQ(piped.status, 0) << piped.out << piped.err;
    EXPECT_EQ(piped.out.find("No parser"), std::string::npos) << piped.out;
  }
}

}  // namespace
}  // namespace vesk::testing
