#include "cmd/test/test_parsers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cmd/build/build_parsers.hpp"
#include "cmd/test/test_shared.hpp"
#include "cmd/test/vitest_plain.hpp"
#include "runner/ansi.hpp"
#include "run_vesk.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

std::string fixture(const std::string& name) {
  return testing::slurp(std::string(VESK_FIXTURES_DIR) + "/tools/" + name);
}

std::vector<std::string> names_of(const std::vector<TestEntry>& entries, TestOutcome outcome) {
  std::vector<std::string> names;
  for (const TestEntry& entry : entries) {
    if (entry.outcome == outcome) names.push_back(entry.name);
  }
  return names;
}

const TestEntry* entry_named(const TestResult& result, std::string_view name) {
  for (const TestEntry& entry : result.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// --- shared ---

TEST(TestShared, FailedNamesAreCappedAnchoredAndFreedOfColour) {
  std::string many;
  for (int i = 0; i < 150; ++i) many += "test t" + std::to_string(i) + " ... FAILED\n";
  auto capped = extract_failed_test_names(many, RunnerKind::Cargo);
  ASSERT_EQ(capped.size(), 100u);
  EXPECT_EQ(capped.front().name, "t0");
  EXPECT_EQ(capped.back().name, "t99");

  auto coloured = extract_failed_test_names("\x1b[31mtest a::b ... FAILED\x1b[0m\n   test c ... FAILED",
                                            RunnerKind::Cargo);
  ASSERT_EQ(coloured.size(), 1u);
  EXPECT_EQ(coloured[0].name, "a::b");
  // A doc test's name holds blanks.
  auto doc = extract_failed_test_names("test src/lib.rs - add (line 3) ... FAILED", RunnerKind::Cargo);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].name, "src/lib.rs - add (line 3)");

  auto vitest = extract_failed_test_names("   \u00D7 suite > case 12ms\n   \u2713 passes", RunnerKind::Vitest);
  ASSERT_EQ(vitest.size(), 1u);
  EXPECT_EQ(vitest[0].name, "suite > case 12ms");
}

// Right after the subcommand word: after a last "--features" it would be its value.
TEST(TestShared, MessageFormatFollowsTheSubcommandWord) {
  std::vector<std::string> plain{"test"};
  inject_message_format_json(plain);
  EXPECT_EQ(plain, (std::vector<std::string>{"test", "--message-format=json"}));
  std::vector<std::string> separated{"+nightly", "test", "--features", "--", "--nocapture"};
  inject_message_format_json(separated);
  EXPECT_EQ(separated, (std::vector<std::string>{"+nightly", "test", "--message-format=json",
                                                 "--features", "--", "--nocapture"}));
}

TEST(TestShared, UncountedFailuresAreRenderedEvenWithoutCountedOnes) {
  TestResult result = build_test_result_with_uncounted(
      {2, 0, 0, std::nullopt}, {{"a", TestOutcome::Pass, std::nullopt}},
      {{"file.test.js", TestOutcome::Fail, std::string("cannot load")}});
  // The totals count it: never "FAIL: 0" under a failure.
  EXPECT_EQ(result.rendered, "FAIL: file.test.js\n  cannot load\nPASS: 2 | FAIL: 1 | SKIP: 0");
  EXPECT_EQ(result.entries.size(), 2u);
}

// --- cargo ---

TEST(CargoTest, StableLibtestTextGivesExactCountsNamesAndPanicOutput) {
  auto result = parse_cargo_test_output(fixture("cargo/test_failing.stdout"),
                                        fixture("cargo/test_failing.stderr"), CargoReporter::Libtest);
  ASSERT_EQ(result.tier(), ParseTier::Degraded);
  const TestResult& record = *result.record();
  EXPECT_EQ(record.summary.pass, 1u);
  EXPECT_EQ(record.summary.fail, 2u);
  EXPECT_EQ(record.summary.skip, 1u);
  EXPECT_FALSE(record.summary.duration_ms);
  EXPECT_EQ(names_of(record.entries, TestOutcome::Fail),
            (std::vector<std::string>{"tests::fails", "src/lib.rs - add (line 3)"}));
  const TestEntry* unit = entry_named(record, "tests::fails");
  ASSERT_TRUE(unit && unit->detail);
  EXPECT_NE(unit->detail->find("captured line"), std::string::npos);
  EXPECT_NE(unit->detail->find("assertion `left == right` failed"), std::string::npos);
  EXPECT_TRUE(result.text().starts_with("FAIL: tests::fails\n  captured line\n  panicked at src/lib.rs:"));
  EXPECT_TRUE(result.text().ends_with("\nPASS: 1 | FAIL: 2 | SKIP: 1")) << result.text();
}

// Each failure kind keeps its why and where: the assertion with left and right, a panic's
// message, a should_panic note, an error returned; captured in sections or printed in place.
TEST(CargoTest, FailureKindsKeepTheirMessageAndLocation) {
  for (const char* run : {"cargo/test_kinds", "cargo/test_nocapture"}) {
    SCOPED_TRACE(run);
    std::string out = fixture(std::string(run) + ".stdout");
    std::string err = fixture(std::string(run) + ".stderr");
    auto result = parse_cargo_test_output(out, err, CargoReporter::Libtest);
    const TestResult& record = *result.record();
    EXPECT_LT(result.text().size(), out.size() + err.size());
    EXPECT_EQ(names_of(record.entries, TestOutcome::Fail).size(), 4u);
    auto detail = [&](std::string_view name) {
      const TestEntry* entry = entry_named(record, name);
      return entry && entry->detail ? *entry->detail : std::string("<none>");
    };
    EXPECT_EQ(detail("tests::panics"), "panicked at tests/src/lib.rs:22:9:\nthe answer was 42");
    EXPECT_NE(detail("tests::fails").find("panicked at tests/src/lib.rs:17:9:\nassertion `left == right` failed\n"
                                          "  left: 2\n right: 3"),
              std::string::npos)
        << detail("tests::fails");
    EXPECT_EQ(detail("tests::should_panic_but_returns"),
              "note: test did not panic as expected at tests/src/lib.rs:27:8");
    EXPECT_TRUE(result.text().ends_with("\nPASS: 1 | FAIL: 4 | SKIP: 1")) << result.text();
  }
  auto captured = parse_cargo_test_output(fixture("cargo/test_kinds.stdout"), fixture("cargo/test_kinds.stderr"),
                                          CargoReporter::Libtest);
  EXPECT_EQ(entry_named(*captured.record(), "tests::returns_error")->detail, "Error: \"no such widget\"");
}

// A coverage gate's line is a failure in each runner's words (jest's, vitest's written from its
// thresholds reporter, pytest-cov's), wherever its report stands; a coverage figure that fails
// nothing (go's, the summaries' tables) is none.
TEST(TestShared, CoverageGateLinesAreFailures) {
  struct Line {
    std::string text;
    std::string failure;  // empty: not a gate's failure
  };
  for (const Line& c : std::vector<Line>{
           {"Jest: Coverage for lines (50%) does not meet \"global\" threshold (95%)",
            "Jest: Coverage for lines (50%) does not meet \"global\" threshold (95%)"},
           {"Jest: Uncovered count for branches (3) exceeds \"./src/\" threshold (2)",
            "Jest: Uncovered count for branches (3) exceeds \"./src/\" threshold (2)"},
           {"Jest: Coverage data for ./lib/ was not found.", "Jest: Coverage data for ./lib/ was not found."},
           {"ERROR: Coverage for statements (33.33%) does not meet \"src/math.ts\" threshold (85%)",
            "Coverage for statements (33.33%) does not meet \"src/math.ts\" threshold (85%)"},
           {"ERROR: Coverage for functions (50%) does not meet global threshold (90%)",
            "Coverage for functions (50%) does not meet global threshold (90%)"},
           {"ERROR: Uncovered lines (33) exceed global threshold (30)", "Uncovered lines (33) exceed global threshold (30)"},
           {"  FAIL Required test coverage of 95% not reached. Total coverage: 60.00%  ",
            "FAIL Required test coverage of 95% not reached. Total coverage: 60.00%"},
           {"coverage: 100.0% of statements", ""},
           {"Lines        : 50% ( 2/4 )", ""},
           {"TOTAL         5      2    60%", ""},
           {"Required test coverage of 95% reached. Total coverage: 97.00%", ""},
           {"ERROR: Coverage for lines", ""}}) {
    SCOPED_TRACE(c.text);
    for (const std::string& text : {c.text, "PASS ./a.test.js\n" + c.text + "\nTests: 1 passed, 1 total\n"}) {
      std::vector<RunFailure> failures = coverage_gate_failures(text);
      if (c.failure.empty()) {
        EXPECT_TRUE(failures.empty());
      } else {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].kind, "ERROR");
        EXPECT_EQ(failures[0].what, c.failure);
      }
    }
  }
}

// A test run whose build failed ran no test: its errors are read by the one reader of cargo's
// compiler messages, `vesk build cargo`'s, whether cargo's JSON and text of a run or the text
// piped in, and the run failed.
TEST(CargoTest, BuildErrorIsReadAsTheBuildReadsIt) {
  struct Report {
    const char* name;
    std::string out, err;
    bool piped;
  };
  for (const Report& report : std::vector<Report>{
           {"run", fixture("cargo/test_build_error.stdout"), fixture("cargo/test_build_error.stderr"), false},
           {"piped", fixture("cargo/test_build_error_human.txt"), "", true},
           {"piped, lib and lib test", fixture("cargo/build_error_human.txt"), "", true}}) {
    SCOPED_TRACE(report.name);
    auto result = parse_cargo_test_output(report.out, report.err, CargoReporter::Libtest);
    auto built = parse_cargo_build_output(BuildOutput{report.out, report.err, 101, report.piped});
    ASSERT_NE(result.record(), nullptr);
    ASSERT_NE(built.record(), nullptr);
    EXPECT_TRUE(has_failures(*result.record()));
    EXPECT_EQ(result.text(), built.record()->rendered);
    EXPECT_TRUE(result.text().starts_with("BUILD FAILED | warnings: 0 | errors: ")) << result.text();
    EXPECT_NE(result.text().find(" E0308 mismatched types"), std::string::npos) << result.text();
    EXPECT_EQ(result.text().find("{\"reason\""), std::string::npos);
    EXPECT_LT(count_tokens(result.text()), count_tokens(report.out + report.err));
  }
}

TEST(CargoTest, LibtestJsonEventsSumSuitesAndKeepFailureOutput) {
  std::string events =
      R"({"type":"suite","event":"started","test_count":4})"
      "\n"
      R"({"type":"test","event":"ok","name":"a"})"
      "\n"
      R"({"type":"test","event":"failed","name":"b","stdout":"  boom\n"})"
      "\n"
      R"({"type":"test","event":"ignored"})"
      "\n"
      R"({"type":"suite","event":"failed","passed":3,"failed":1,"ignored":0,"exec_time":0.5})"
      "\n"
      R"({"type":"suite","event":"ok","passed":5,"failed":0,"ignored":0,"exec_time":0.25})"
      "\nnot json\n";
  auto result = parse_cargo_test_output(events, "", CargoReporter::Libtest);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  EXPECT_EQ(result.text(), "FAIL: b\n  boom\nPASS: 8 | FAIL: 1 | SKIP: 0 | Duration: 750ms");
  EXPECT_TRUE(entry_named(*result.record(), "<unknown>"));
}

TEST(CargoTest, TextWithoutSummaryPassesThrough) {
  auto result = parse_cargo_test_output("no tests here", "", CargoReporter::Libtest);
  ASSERT_EQ(result.tier(), ParseTier::Passthrough);
  EXPECT_EQ(result.text(), "no tests here");
}

// The count of failures left out is libtest's, not that of a capped list of names.
TEST(CargoTest, ManyFailuresCountedFromTheTotals) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "test t" + std::to_string(i) + " ... FAILED\n";
  text += "test result: FAILED. 2 passed; 150 failed; 0 ignored; 0 measured; 0 filtered out\n";
  auto result = parse_cargo_test_output(text, "", CargoReporter::Libtest);
  EXPECT_NE(result.text().find("FAIL: t29\n... +120 more failed tests\nPASS: 2 | FAIL: 150"), std::string::npos)
      << result.text();
}

TEST(CargoNextest, ReporterOnStandardErrorGivesCountsDurationAndCapturedOutput) {
  auto result = parse_cargo_test_output("", fixture("cargo-nextest/run.stderr"), CargoReporter::Nextest);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  const TestResult& record = *result.record();
  EXPECT_EQ(record.summary.pass, 1u);
  EXPECT_EQ(record.summary.fail, 1u);
  EXPECT_EQ(record.summary.skip, 1u);
  EXPECT_EQ(record.summary.duration_ms, 16u);
  // The FAIL line printed twice (during the run and in the closing list) is one entry.
  EXPECT_EQ(names_of(record.entries, TestOutcome::Fail), (std::vector<std::string>{"mylib tests::fails"}));
  ASSERT_TRUE(record.entries[1].detail);
  // Its standard output and standard error, without libtest's framing.
  EXPECT_EQ(record.entries[1].detail,
            "captured line\npanicked at src/lib.rs:22:9:\nassertion `left == right` failed");
}

TEST(CargoNextest, StatusLinesWithoutSummaryFallBack) {
  auto result = parse_cargo_test_output("", "    PASS [ 0.1s] a\n", CargoReporter::Nextest);
  EXPECT_EQ(result.tier(), ParseTier::Passthrough);
  EXPECT_EQ(strip_bracket_prefix("[ 1.2345s] x::y"), "x::y");
  EXPECT_FALSE(strip_bracket_prefix("[ 1.2s]  "));
  EXPECT_FALSE(strip_bracket_prefix("x::y"));
  auto timed = parse_cargo_test_output("", "Summary [ 1.2345s] 2 tests run: 2 passed", CargoReporter::Nextest);
  EXPECT_EQ(timed.record()->summary.duration_ms, 1234u);
}

// --- go ---

TEST(GoTest, JsonEventsOfAFailedRunShowEveryCause) {
  auto result = parse_go_test_output(fixture("go/test_json.stdout"), fixture("go/test_json.stderr"), true);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  const TestResult& record = *result.record();
  EXPECT_EQ(record.summary.pass, 1u);
  // The failed test, and the test whose binary exited and the package that did not build.
  EXPECT_EQ(record.summary.fail, 3u);
  EXPECT_EQ(record.summary.skip, 1u);
  EXPECT_EQ(names_of(record.entries, TestOutcome::Fail),
            (std::vector<std::string>{"example.com/fx/pass::TestFails", "example.com/fx/exit::TestExits",
                                      "example.com/fx/broken [build failed]"}));
  const TestEntry* failing = entry_named(record, "example.com/fx/pass::TestFails");
  EXPECT_EQ(failing->detail, "pass_test.go:8: context line\npass_test.go:9: got 1, want 2");
  const TestEntry* broken = entry_named(record, "example.com/fx/broken [build failed]");
  ASSERT_TRUE(broken->detail);
  EXPECT_NE(broken->detail->find("cannot use \"s\""), std::string::npos);
  EXPECT_NE(result.text().find("FAIL: example.com/fx/exit::TestExits"), std::string::npos);
}

// A panic keeps its message and the frames of the code under test, not go's own; a parent
// that failed only through its subtest gives way to the subtest.
TEST(GoTest, PanicsAndSubtestsKeepWhatFailedAndWhere) {
  auto result = parse_go_test_output(fixture("go/test_json_panic.stdout"), "", true, "/project");
  const TestResult& record = *result.record();
  EXPECT_EQ(names_of(record.entries, TestOutcome::Fail),
            (std::vector<std::string>{"example.com/vesk/fixture/panics::TestPanics",
                                      "example.com/vesk/fixture/pass::TestFails",
                                      "example.com/vesk/fixture/pass::TestTable/bad"}));
  // The count is of what is listed: the parent is neither.
  EXPECT_EQ(record.summary.fail, 3u);
  EXPECT_EQ(entry_named(record, "example.com/vesk/fixture/pass::TestTable/bad")->detail,
            "pass_test.go:18: Clean(\"a//b\") = \"a/b\", want \"a/b/\"");
  EXPECT_EQ(entry_named(record, "example.com/vesk/fixture/panics::TestPanics")->detail,
            "panics_test.go:8: before the panic\n"
            "panic: runtime error: index out of range [5] with length 3 [recovered]\n"
            "\tpanic: runtime error: index out of range [5] with length 3\n"
            "example.com/vesk/fixture/panics.pick(...)\n"
            "\tpanics/panics_test.go:5\n"
            "example.com/vesk/fixture/panics.TestPanics(0x0?)\n"
            "\tpanics/panics_test.go:9");
  // Never larger than go's own text of the same run.
  EXPECT_LT(result.text().size(), fixture("go/test_text_panic.txt").size());

  std::string verbose = "=== RUN   TestTable\n=== RUN   TestTable/bad\n    x_test.go:3: got 1\n"
                        "--- FAIL: TestTable (0.00s)\n    --- FAIL: TestTable/bad (0.00s)\nFAIL\n";
  auto text = parse_go_test_output(verbose, "", true);
  EXPECT_EQ(text.text(), "FAIL: TestTable/bad\n  x_test.go:3: got 1\nPASS: 0 | FAIL: 1 | SKIP: 0");
  EXPECT_EQ(entry_named(*text.record(), "TestTable/bad")->detail, "x_test.go:3: got 1");
}

TEST(GoTest, PackageEventsAlone) {
  auto passed = parse_go_test_output(R"({"Action":"pass","Package":"p","Elapsed":0})", "", false);
  ASSERT_EQ(passed.tier(), ParseTier::Full);
  EXPECT_EQ(passed.text(), "PASS: 0 | FAIL: 0 | SKIP: 0");
  // A test that exited the package's process: no outcome event, shown as a failure with the
  // package's own lines (go's "exit status N" where it reports one, its "FAIL" line).
  std::string exited = R"({"Action":"run","Package":"p","Test":"TestX"})"
                       "\n"
                       R"({"Action":"output","Package":"p","Test":"TestX","Output":"=== RUN   TestX\n"})"
                       "\n"
                       R"({"Action":"output","Package":"p","Output":"exit status 3\n"})"
                       "\n"
                       R"({"Action":"output","Package":"p","Output":"FAIL\tp\t0.100s\n"})"
                       "\n"
                       R"({"Action":"fail","Package":"p","Elapsed":0.1})";
  auto failed = parse_go_test_output(exited, "", true);
  EXPECT_EQ(failed.text(), "FAIL: TestX\n  exit status 3\n  FAIL\tp\t0.100s\nPASS: 0 | FAIL: 1 | SKIP: 0 | Duration: 100ms");
}

// A package can fail with no failing test: its binary exits or panics outside any test, or
// vet rejects a package that has no tests (no "FAIL" line of go's, only its messages).
TEST(GoTest, FailuresOutsideAnyTestSayWhy) {
  struct Recorded {
    const char* name;
    std::string out;
    std::string err;
  };
  const Recorded runs[] = {
      {"json", fixture("go/test_json_outside_tests.stdout"), fixture("go/test_json_outside_tests.stderr")},
      {"verbose", fixture("go/test_verbose_every_way.stdout"), fixture("go/test_verbose_every_way.stderr")},
  };
  for (const Recorded& run : runs) {
    SCOPED_TRACE(run.name);
    auto result = parse_go_test_output(run.out, run.err, true, "/project");
    const TestResult& record = *result.record();
    const TestEntry* init = entry_named(record, "example.com/vesk/fixture/initpanic");
    ASSERT_NE(init, nullptr) << result.text();
    EXPECT_TRUE(init->detail.value_or("").starts_with(
        "panic: runtime error: index out of range [1] with length 0\n"
        "example.com/vesk/fixture/initpanic.init.0()\n\tinitpanic/initpanic_test.go:7\n"
        "FAIL\texample.com/vesk/fixture/initpanic\t0."))
        << init->detail.value_or("");
    const TestEntry* exited = entry_named(record, "example.com/vesk/fixture/exit::TestExits");
    ASSERT_NE(exited, nullptr) << result.text();
    EXPECT_TRUE(exited->detail.value_or("").starts_with("FAIL\texample.com/vesk/fixture/exit\t0.")) << *exited->detail;
    EXPECT_EQ(entry_named(record, "example.com/vesk/fixture/vetfail")->detail,
              "vetfail/vetfail.go:5:42: fmt.Sprintf format %02d has arg cents of wrong type string");
    EXPECT_EQ(result.text().find("goroutine"), std::string::npos);
  }
}

// With -v the user asked for the tests that passed: their names stand after the failures (a
// failed run's first line is a failure), capped; a panic printed after a test's verdict stays
// with that test.
TEST(GoTest, VerboseKeepsPassingNamesAndLatePanics) {
  auto result = parse_go_test_output(fixture("go/test_verbose_every_way.stdout"),
                                     fixture("go/test_verbose_every_way.stderr"), true, "/project");
  EXPECT_TRUE(result.text().starts_with("FAIL: ")) << result.text();
  EXPECT_TRUE(result.text().ends_with("\nPASS: example.com/vesk/fixture/pass::TestPasses\n"
                                      "SKIP: example.com/vesk/fixture/pass::TestSkipped\n"
                                      "PASS: example.com/vesk/fixture/pass::TestTable/ok\nPASS: 2 | FAIL: 6 | SKIP: 1"))
      << result.text();
  EXPECT_NE(result.text().find("FAIL: example.com/vesk/fixture/panics::TestPanics\n"
                               "  panics_test.go:8: before the panic\n"
                               "  panic: runtime error: index out of range [5] with length 3 [recovered]\n"),
            std::string::npos)
      << result.text();
  // TestTable failed through TestTable/bad alone: one failure, listed and counted once.
  EXPECT_TRUE(result.text().ends_with("\nPASS: 2 | FAIL: 6 | SKIP: 1")) << result.text();

  std::string many;
  for (int i = 0; i < 60; ++i) many += fmt::format("=== RUN   T{0}\n--- PASS: T{0} (0.00s)\n", i);
  many += "PASS\nok  \tp\t0.010s\n";
  auto capped = parse_go_test_output(many, "", false);
  EXPECT_TRUE(capped.text().starts_with("PASS: T0\nPASS: T1\n")) << capped.text();
  EXPECT_TRUE(capped.text().ends_with("PASS: T49\n... +10 more passed or skipped tests\nPASS: 60 | FAIL: 0 | SKIP: 0 | Duration: 10ms"))
      << capped.text();
}

TEST(GoTest, VerboseTextIsTheFallback) {
  auto result = parse_go_test_output(fixture("go/test_verbose.stdout"), "", true);
  ASSERT_EQ(result.tier(), ParseTier::Degraded);
  EXPECT_EQ(names_of(result.record()->entries, TestOutcome::Fail), (std::vector<std::string>{"TestFails"}));
  auto ok = parse_go_test_output(
      "--- PASS: TestA (0.00s)\n--- SKIP: TestC (0.00s)\nok  \texample/pkg\t0.012s\n", "", false);
  EXPECT_EQ(ok.text(), "PASS: TestA\nSKIP: TestC\nPASS: 1 | FAIL: 0 | SKIP: 1 | Duration: 12ms");
  EXPECT_EQ(ok.record()->entries[0].name, "TestA");
}

TEST(GoTest, FlagsCountUnlessSetFalse) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(has_go_flag(Args{"-v"}, "-v"));
  EXPECT_TRUE(has_go_flag(Args{"-json=true"}, "-json"));
  EXPECT_TRUE(has_go_flag(Args{"-v="}, "-v"));
  EXPECT_FALSE(has_go_flag(Args{"-json=false"}, "-json"));
  EXPECT_FALSE(has_go_flag(Args{"--json"}, "-json"));
}

// --- pytest ---

TEST(Pytest, RealReportsWithEveryTermAreRead) {
  for (const char* name : {"pytest/report_quiet.txt", "pytest/report_framed.txt"}) {
    SCOPED_TRACE(name);
    auto result = parse_pytest_output(fixture(name));
    ASSERT_TRUE(result);
    // 2 passed; 1 failed + 1 error; 1 skipped + 1 xfailed.
    EXPECT_EQ(result->summary.pass, 2u);
    EXPECT_EQ(result->summary.fail, 2u);
    EXPECT_EQ(result->summary.skip, 2u);
    // Each failure once, by its test id, with its traceback.
    EXPECT_EQ(names_of(result->entries, TestOutcome::Fail),
              (std::vector<std::string>{"test_sample.py::test_errors", "test_sample.py::test_fails"}));
    const TestEntry* block = entry_named(*result, "test_sample.py::test_fails");
    ASSERT_TRUE(block && block->detail);
    EXPECT_TRUE(block->detail->starts_with("test_sample.py:8: in test_fails\n    assert 1 + 1 == 3")) << *block->detail;
    EXPECT_TRUE(entry_named(*result, "test_sample.py::test_errors")->detail->ends_with("E   RuntimeError: fixture broke"));
  }
}

// Class methods, parameters and setup errors are headed differently from their test ids.
TEST(Pytest, EveryFailureOnceWithItsLocationAndMessage) {
  auto result = parse_pytest_output(fixture("pytest/report_short.txt"));
  ASSERT_TRUE(result);
  EXPECT_EQ(names_of(result->entries, TestOutcome::Fail),
            (std::vector<std::string>{"test_sample.py::test_errors", "test_sample.py::test_fails",
                                      "test_sample.py::TestWrap::test_method", "test_sample.py::test_param[2]"}));
  const std::string& text = result->rendered;
  for (const char* fact : {"test_sample.py:32: in test_method\n", "E   AssertionError: assert 'a/b' == 'a/b/'\n",
                           "test_sample.py:36: in test_param\n", "E   AssertionError: n was 2\n",
                           "test_sample.py:16: in broken\n", "Captured stdout call:\n  captured\n"}) {
    EXPECT_NE(text.find(fact), std::string::npos) << fact << "\n" << text;
  }
  EXPECT_TRUE(text.ends_with("\nPASS: 3 | FAIL: 3 | ERROR: 1 | SKIP: 1 | XFAIL: 1 | Duration: 400ms")) << text;
}

// Every traceback style keeps where each test failed and why.
TEST(Pytest, TracebackStylesKeepPlaceAndMessage) {
  // --tb=line: one "path:line: message" per failure, without a name, in summary order.
  auto line = parse_pytest_output(fixture("pytest/report_tb_line.txt"));
  ASSERT_TRUE(line);
  EXPECT_EQ(entry_named(*line, "test_sample.py::TestWrap::test_method")->detail.value_or(""),
            "/tmp/pyproj/test_sample.py:32: AssertionError: assert 'a/b' == 'a/b/'");
  EXPECT_EQ(entry_named(*line, "test_sample.py::test_fails")->detail.value_or(""), "/tmp/pyproj/test_sample.py:8: assert (1 + 1) == 3");
  EXPECT_EQ(entry_named(*line, "test_sample.py::test_param[2]")->detail.value_or(""),
            "/tmp/pyproj/test_sample.py:36: AssertionError: n was 2");
  EXPECT_EQ(entry_named(*line, "test_sample.py::test_errors")->detail.value_or(""), "E   RuntimeError: fixture broke");
  EXPECT_EQ(line->summary.fail, 4u);

  // --tb=native, thirteen frames deep: the test's line, the raising line and the exception.
  auto native = parse_pytest_output(fixture("pytest/report_tb_native_deep.txt"));
  ASSERT_TRUE(native);
  const TestEntry* deep = entry_named(*native, "test_deep.py::test_case_insensitive_lookup");
  ASSERT_TRUE(deep && deep->detail);
  EXPECT_EQ(*deep->detail,
            "Traceback (most recent call last):\n"
            "  File \"/tmp/pydeep/test_deep.py\", line 42, in test_case_insensitive_lookup\n"
            "    assert level_0({\"content-type\": \"text/html\"}) == \"text/html\"\n"
            "  ... +12 frames\n"
            "  File \"/tmp/pydeep/test_deep.py\", line 38, in level_12\n"
            "    return table[\"Content-Type\"]\n"
            "           ~~~~~^^^^^^^^^^^^^^^^\n"
            "KeyError: 'Content-Type'");
}

// Real pytest output, long and short tracebacks: failures first, then errors, one fixture's
// error under three tests folded into one entry; pytest's own counts; no frame separator taken
// for a test.
TEST(Pytest, ErrorsApartFromFailuresAndFolded) {
  for (const char* name : {"pytest/errors_default.txt", "pytest/errors_short.txt"}) {
    SCOPED_TRACE(name);
    auto result = parse_pytest_output(fixture(name));
    ASSERT_TRUE(result);
    const std::string& text = result->rendered;
    std::size_t first_fail = text.find("FAIL: test_errors.py::test_total_of_int\n");
    std::size_t second_fail = text.find("FAIL: test_errors.py::test_compares\n");
    std::size_t folded = text.find("ERROR (\u00d73): test_errors.py::test_reads, test_errors.py::test_writes, "
                                   "test_errors.py::test_deletes\n");
    std::size_t single = text.find("ERROR: test_errors.py::test_config\n");
    ASSERT_NE(single, std::string::npos) << text;
    EXPECT_LT(first_fail, second_fail) << text;
    EXPECT_LT(second_fail, folded) << text;
    EXPECT_LT(folded, single) << text;
    EXPECT_NE(text.find("TypeError: 'int' object is not iterable\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test_errors.py:5"), std::string::npos) << text;
    EXPECT_NE(text.find("ConnectionError: database is down\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ConnectionError: database is down\n"), text.rfind("ConnectionError: database is down\n"));
    EXPECT_EQ(text.find("FAIL: _"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nPASS: 1 | FAIL: 2 | ERROR: 4 | SKIP: 1 | XFAIL: 1 | XPASS: 1 | Duration: 60ms")) << text;
    // The record's verdicts: errors fail the run.
    EXPECT_EQ(result->summary.fail, 6u);
  }
}

TEST(Pytest, SummaryLines) {
  struct Case {
    std::string line;
    std::uint64_t pass, fail, skip;
    std::optional<std::uint64_t> ms;
  };
  for (const Case& c : std::vector<Case>{
           {"1 failed, 3 passed in 0.05s", 3, 1, 0, 50},
           {"5 passed, 1 warning in 0.01s", 5, 0, 0, 10},
           {"2 failed, 3 errors in 1.2s", 0, 5, 0, 1200},
           {"=== 2 passed, 1 skipped in 1.50s ===", 2, 0, 1, 1500},
           {"1 passed, 1 error in 0.10s", 1, 1, 0, 100},
           {"3 passed, 2 deselected, 1 xpassed in 65.12s (0:01:05)", 4, 0, 0, 65120},
       }) {
    SCOPED_TRACE(c.line);
    auto result = parse_pytest_output(c.line + "\n");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary.pass, c.pass);
    EXPECT_EQ(result->summary.fail, c.fail);
    EXPECT_EQ(result->summary.skip, c.skip);
    EXPECT_EQ(result->summary.duration_ms, c.ms);
  }
  // pytest's line when it ran none (it exits 5): never a pass.
  auto none_ran = parse_pytest_output("test_a.py::test_x PASSED\nno tests ran in 0.01s\n");
  ASSERT_TRUE(none_ran);
  EXPECT_TRUE(none_ran->rendered.starts_with("ERROR: no tests ran\n")) << none_ran->rendered;
  EXPECT_TRUE(has_failures(*none_ran));
}

TEST(Pytest, WorkedReport) {
  std::string report =
      "=================== FAILURES ===================\n"
      "____________________ test_b ____________________\n"
      "x.py:5: in test_b\n"
      "    assert 1 == 2\n"
      "E   assert 1 == 2\n"
      "=========== short test summary info ============\n"
      "FAILED x.py::test_b - assert 1 == 2\n"
      "FAILED x.py::test_b - assert 1 == 2\n"
      "ERROR x.py::test_c\n"
      "ERROR\n"
      "1 failed, 3 passed in 0.05s\n";
  auto result = parse_pytest_output(report);
  ASSERT_TRUE(result);
  // The failures section's block and the short summary's line are one test; the traceback
  // keeps pytest's indentation.
  EXPECT_EQ(result->rendered,
            "FAIL: x.py::test_b\n  x.py:5: in test_b\n      assert 1 == 2\n  E   assert 1 == 2\n"
            "ERROR: x.py::test_c\n"
            "PASS: 3 | FAIL: 1 | SKIP: 0 | Duration: 50ms");
}

// --- vitest and jest ---

TEST(VitestJest, RealReportsNameUnloadableFilesFirst) {
  for (const char* name : {"vitest/report.json", "jest/report.json"}) {
    SCOPED_TRACE(name);
    auto report = parse_vitest_json(fixture(name));
    ASSERT_TRUE(report);
    EXPECT_TRUE(vitest_report_failed(*report));
    TestResult result = vitest_report_result(*report);
    EXPECT_TRUE(result.rendered.starts_with("ERROR: ")) << result.rendered;
    EXPECT_NE(result.rendered.find("\nFAIL: suite fails\n"), std::string::npos) << result.rendered;
    // The runner's own count of failed tests; the file that could not load apart.
    EXPECT_TRUE(result.rendered.ends_with("\nPASS: 1 | FAIL: 1 | ERROR: 1 | SKIP: 1")) << result.rendered;
    // The test file that threw while loading is named with its message.
    EXPECT_NE(result.rendered.find("broken.test."), std::string::npos);
    EXPECT_NE(result.rendered.find("cannot load"), std::string::npos);
  }
}

// The runner's own stack frames and code frames go; the message, expected and received, and
// the frame in the test file stay, relative to the project.
TEST(VitestJest, FailureMessagesKeepTheFactsWithoutTheRunnersFrames) {
  auto report = parse_vitest_json(fixture("jest/report_failures.json"));
  ASSERT_TRUE(report);
  TestResult result = vitest_report_result(*report, "/project");
  const std::string& text = result.rendered;
  for (const char* fact : {"FAIL: suite fails\n", "Expected: 3\n", "Received: 2\n", "at Object.toBe (sample.test.js:3:39)",
                           "FAIL: suite throws\n", "widget missing\n", "sample.test.js:4:32", "ERROR: broken.test.js\n",
                           "cannot load\n"}) {
    EXPECT_NE(text.find(fact), std::string::npos) << fact << "\n" << text;
  }
  EXPECT_EQ(text.find("node_modules"), std::string::npos) << text;
  EXPECT_EQ(text.find("> 3 |"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nPASS: 1 | FAIL: 2 | ERROR: 1 | SKIP: 1")) << text;
  // Smaller than jest's own text of the same run.
  EXPECT_LT(text.size(), fixture("jest/text_failures.txt").size());
}

std::string with_root(std::string text, std::string_view recorded, std::string_view root) {
  for (std::size_t at = text.find(recorded); at != std::string::npos; at = text.find(recorded, at + root.size())) {
    text.replace(at, recorded.size(), root);
  }
  return text;
}

// The raw side of a run with the JSON report is what the default reporter would have printed:
// recorded both ways on one project (vitest 4.1.12), the rebuilt text costs the same tokens.
TEST(VitestJest, DefaultReporterTextRebuiltFromTheReport) {
  std::string root = std::string(VESK_FIXTURES_DIR) + "/tools/vitest/failures_project";
  constexpr std::string_view RECORDED_ROOT = "/tmp/vesk-vitest-project";
  std::string plain = with_root(fixture("vitest/default_reporter.out") + "\n" + fixture("vitest/default_reporter.err"),
                                RECORDED_ROOT, root);
  std::string rebuilt = vitest_plain_text(root, with_root(fixture("vitest/report_failures.json"), RECORDED_ROOT, root), "");
  double expected = static_cast<double>(count_tokens(plain));
  EXPECT_LE(std::abs(static_cast<double>(count_tokens(rebuilt)) - expected), expected * 0.02) << rebuilt;
  for (const char* fact : {" ❯ sample.test.mjs:4:39\n      2| describe(\"suite\", () => {\n",
                           "-     3,\n+     2,\n", "Expected: \"help\"\nReceived: \"hello\"\n",
                           " FAIL  broken.test.mjs [ broken.test.mjs ]\nError: cannot load\n ❯ broken.test.mjs:1:",
                           "[5/5]⎯"}) {
    EXPECT_NE(rebuilt.find(fact), std::string::npos) << fact << "\n" << rebuilt;
  }
  // Without a report the streams are the text; lines around the report are kept.
  EXPECT_EQ(vitest_plain_text(root, "no report\n", "err"), "no report\nerr");
  EXPECT_EQ(jest_plain_text("console line\n" + fixture("jest/report.json"), "FAIL ./a.test.js"),
            "console line\nFAIL ./a.test.js");
}

TEST(VitestJest, TheReportIsFoundPastCodeFramesAndOtherText) {
  std::string report = fixture("vitest/report.json");
  std::string surrounded = "RUN v4\n  test(\"x\", () => {});\n{\"a\":1}\n" + report + "\ntrailer {";
  auto found = parse_vitest_json(surrounded);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->num_failed_tests, 1u);
  // An object without any test count is never a report.
  EXPECT_FALSE(parse_vitest_json("() => {} {\"testResults\":[]}"));
}

TEST(VitestJest, InvalidCandidatesAreSkipped) {
  // A repeated listed key, a negative count or an assertion without status spoils the object.
  EXPECT_FALSE(parse_vitest_json(R"({"numFailedTests":1,"numFailedTests":0})"));
  EXPECT_FALSE(parse_vitest_json(R"({"numPassedTests":-1})"));
  EXPECT_FALSE(parse_vitest_json(
      R"({"numPassedTests":1,"testResults":[{"assertionResults":[{"fullName":"a"}]}]})"));
  auto statuses = parse_vitest_json(
      R"({"numPassedTests":0,"numFailedTests":0,"numPendingTests":2,"testResults":[{"assertionResults":[)"
      R"({"fullName":"p","status":"pending"},{"fullName":"q","status":"Passed","failureMessages":["m1","m2"]}]}]})");
  ASSERT_TRUE(statuses);
  TestResult result = vitest_report_result(*statuses);
  EXPECT_EQ(names_of(result.entries, TestOutcome::Skip), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(result.entries[1].detail, "m1\nm2");
  EXPECT_FALSE(vitest_report_failed(*statuses));
  EXPECT_TRUE(vitest_report_failed(*parse_vitest_json(R"({"numTotalTests":0,"success":false})")));
}

TEST(VitestJest, BraceStormsAreBounded) {
  std::string storm(200000, '{');
  EXPECT_FALSE(parse_vitest_json(storm + "\"numPassedTests\":1}"));
}

TEST(VitestJest, TextSummaryLines) {
  struct Case {
    std::string text;
    std::uint64_t pass, fail, skip;
  };
  for (const Case& c : std::vector<Case>{
           {"Tests:  3 passed, 1 failed, 4 total", 3, 1, 0},
           {"Tests: 2 passed", 2, 0, 0},
           {"Tests  2 passed | 1 failed | 5 total", 2, 1, 2},
           {"      Tests  1 failed | 1 passed | 1 skipped (3)", 1, 1, 1},
           {"Tests:       1 failed, 1 skipped, 1 passed, 3 total", 1, 1, 1},
           {"Tests  4 passed (6)", 4, 0, 2},
       }) {
    SCOPED_TRACE(c.text);
    auto result = parse_vitest_summary(c.text);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary.pass, c.pass);
    EXPECT_EQ(result->summary.fail, c.fail);
    EXPECT_EQ(result->summary.skip, c.skip);
  }
  EXPECT_FALSE(parse_vitest_summary(" Test Files  2 failed (2)"));
}

// The text reporters' failure blocks keep what the JSON reports give: the message, expected
// and received, where it failed; a file that could not load comes first, apart from the tests.
TEST(VitestJest, RealTextReportersAreTheFallback) {
  auto vitest = parse_vitest_summary(strip_ansi(fixture("vitest/text_reporter.txt")));
  ASSERT_TRUE(vitest);
  EXPECT_EQ(vitest->rendered,
            "ERROR: vbroken.test.mjs\n  Error: cannot load\n  \u276f vbroken.test.mjs:1:80\n"
            "FAIL: suite fails\n  AssertionError: expected 2 to be 3 // Object.is equality\n  - Expected\n"
            "  + Received\n  - 3\n  + 2\n  \u276f vsample.test.mjs:4:39\n"
            "PASS: 1 | FAIL: 1 | ERROR: 1 | SKIP: 1");
  auto jest = parse_vitest_summary(fixture("jest/text_reporter.stderr"));
  ASSERT_TRUE(jest);
  EXPECT_EQ(jest->rendered,
            "ERROR: jbroken.test.js\n  Test suite failed to run\n  cannot load\n"
            "  at Object.<anonymous> (jbroken.test.js:1:7)\n"
            "FAIL: suite fails\n  expect(received).toBe(expected) // Object.is equality\n  Expected: 3\n"
            "  Received: 2\n  at Object.toBe (jsample.test.js:3:39)\n"
            "PASS: 1 | FAIL: 1 | ERROR: 1 | SKIP: 1");
}

}  // namespace
}  // namespace vesk
