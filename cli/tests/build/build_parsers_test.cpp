#include "cmd/build/build_parsers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "real_tools.hpp"
#include "runner/ansi.hpp"

namespace vesk {
namespace {

using testing::slurp;
using testing::tool_fixture;

ParseResult<BuildResult> cargo_fixture(const std::string& name, std::optional<int> exit_code) {
  std::string out = slurp(tool_fixture("cargo/" + name + ".stdout"));
  std::string err = slurp(tool_fixture("cargo/" + name + ".stderr"));
  return parse_cargo_build_output({out, err, exit_code});
}

std::string compiler_message(const std::string& level, const std::string& code, const std::string& spans,
                             const std::string& text = "msg") {
  std::string code_json = code.empty() ? "null" : R"({"code":")" + code + R"(","explanation":null})";
  return R"({"reason":"compiler-message","message":{"level":")" + level + R"(","message":")" + text +
         R"(","code":)" + code_json + R"(,"spans":)" + spans + "}}\n";
}

TEST(CargoBuild, RealWarningsOfSeveralCodes) {
  auto build = cargo_fixture("build_warnings", 0);
  ASSERT_EQ(build.tier(), ParseTier::Full);
  // Listed under a clean build too, each with its place, lint and message.
  EXPECT_EQ(build.text(),
            "BUILD OK | warnings: 3 | errors: 0\n"
            "  warns/src/lib.rs:2:9 unused_variables unused variable: `unused`\n"
            "  warns/src/lib.rs:7:9 unused_variables unused variable: `also_unused`\n"
            "  warns/src/lib.rs:11:4 dead_code function `never_called` is never used");
  auto clippy = cargo_fixture("clippy_warnings", 0);
  EXPECT_TRUE(clippy.text().starts_with("BUILD OK | warnings: 4 | errors: 0\n")) << clippy.text();
  EXPECT_TRUE(clippy.text().ends_with("\n  warns/src/lib.rs:3:5 clippy::needless_return unneeded `return` statement"));
}

TEST(CargoBuild, RealErrorIsOneLineWithCodeAndLocation) {
  auto result = cargo_fixture("build_error", 101);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 0 | errors: 1\n"
            "  broken/src/lib.rs:2:5 E0308 mismatched types\n"
            "    expected `i32`, found `&str`");
}

// An error keeps what the compiler says to do about it: expected and found, and the help line
// with its replacement. Never larger than cargo's own text.
TEST(CargoBuild, RealErrorsKeepExpectedFoundAndHelp) {
  auto result = cargo_fixture("build_error_explained", 101);
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 0 | errors: 2\n"
            "  broken/src/lib.rs:2:5 E0308 mismatched types\n"
            "    expected `i32`, found `&str`\n"
            "  broken/src/lib.rs:7:5 E0308 mismatched types\n"
            "    expected `u16`, found `u32`\n"
            "    help: you can convert a `u32` to a `u16` and panic if the converted value doesn't fit: "
            "`.try_into().unwrap()`");
  EXPECT_LT(result.text().size(), slurp(tool_fixture("cargo/build_error_explained.txt")).size());
}

// A piped report is cargo's text: read block by block, it gives the lines the JSON messages of
// the same run give (the replacement JSON names is shown in the text as a code snippet).
// With no status, an error line is what fails it.
TEST(CargoBuild, PipedTextGivesWhatTheJsonMessagesGive) {
  std::string json = cargo_fixture("build_error_explained", 101).text();
  std::string suggestion = ": `.try_into().unwrap()`";
  json.erase(json.find(suggestion), suggestion.size());
  std::string text = slurp(tool_fixture("cargo/build_error_explained.txt"));
  auto piped = parse_cargo_build_output({text, "", 0, true});
  EXPECT_EQ(piped.tier(), ParseTier::Full);
  EXPECT_EQ(piped.text(), json);

  auto warnings = parse_cargo_build_output({slurp(tool_fixture("cargo/build_warnings_human.txt")), "", 0, true});
  EXPECT_TRUE(warnings.record()->success);
  EXPECT_TRUE(warnings.text().starts_with("BUILD OK | warnings: 3 | errors: 0\n"
                                          "  warns/src/lib.rs:2:9 unused_variables unused variable: `unused`\n"))
      << warnings.text();
  auto unlocated = parse_cargo_build_output({"error: could not find `Cargo.toml` in `/tmp` or any parent directory\n", "", 0, true});
  EXPECT_FALSE(unlocated.record()->success);
}

// cargo repeats a diagnostic for each target that compiles the file: it is listed and counted
// once. Past the cap the rest are counted.
TEST(CargoBuild, RepeatsOnceAndLongListsCapped) {
  std::string repeated = compiler_message("warning", "dead_code", R"([{"file_name":"a.rs","line_start":1,"column_start":2}])");
  auto once = parse_cargo_build_output({repeated + repeated + R"({"reason":"build-finished","success":true})", "", 0});
  EXPECT_EQ(once.text(), "BUILD OK | warnings: 1 | errors: 0\n  a.rs:1:2 dead_code msg");

  std::string many;
  for (int i = 1; i <= 53; ++i) {
    many += compiler_message("warning", "w", R"([{"file_name":"a.rs","line_start":)" + std::to_string(i) + "}]");
  }
  auto capped = parse_cargo_build_output({many + R"({"reason":"build-finished","success":true})", "", 0});
  EXPECT_TRUE(capped.text().starts_with("BUILD OK | warnings: 53 | errors: 0\n  a.rs:1:0 w msg\n"));
  EXPECT_TRUE(capped.text().ends_with("\n  a.rs:50:0 w msg\n  ... +3 more")) << capped.text();
}

// A failing build script leaves no compiler message: cargo's account on standard error is the
// cause shown.
TEST(CargoBuild, FailureWithoutCompilerMessageShowsCargosCause) {
  auto result = cargo_fixture("build_script_failure", 101);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  const std::string& text = result.text();
  EXPECT_TRUE(text.starts_with("BUILD FAILED | warnings: 0 | errors: 1\n"
                               "  error: failed to run custom build command for `vesk_fixture_buildscript"))
      << text;
  EXPECT_NE(text.find("\n  the build script gave up"), std::string::npos);
}

TEST(CargoBuild, MessageShapes) {
  std::string stream = compiler_message("error", "E0425", R"([{"file_name":"src/a.rs","line_start":7}])", "first") +
                       compiler_message("error", "", "[]", "second") +
                       compiler_message("error", "", R"([{"line_start":3}])", "third") +
                       compiler_message("warning", "", "[]") + compiler_message("warning", "", "[]") +
                       compiler_message("warning", "b_code", "[]") + compiler_message("warning", "a_code", "[]") +
                       compiler_message("note", "", "[]") + "not json\n[1]\n" +
                       R"({"reason":"build-finished","success":false})";
  auto result = parse_cargo_build_output({stream, "", 101});
  // Without a code the level stands in; errors come before warnings.
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 3 | errors: 3\n"
            "  src/a.rs:7:0 E0425 first\n"
            "  error second\n"
            "  unknown:3:0 error third\n"
            "  warning msg\n"
            "  b_code msg\n"
            "  a_code msg");
}

TEST(CargoBuild, WithoutBuildFinishedTheHumanTextCounts) {
  std::string err = "error[E0308]: mismatched types error[E0308]\nwarning: unused\n  warning: not at start\n";
  auto fallback = parse_cargo_build_output({R"({"reason":"compiler-artifact"})", err, std::nullopt});
  ASSERT_EQ(fallback.tier(), ParseTier::Degraded);
  EXPECT_EQ(fallback.text(), "BUILD FAILED | warnings: 1 | errors: 2\n  error[E0308]: mismatched types error[E0308]");
  auto uncoded = parse_cargo_build_output({"", "error: could not find `Cargo.toml`\n", 101});
  EXPECT_EQ(uncoded.text(), "BUILD FAILED | warnings: 0 | errors: 1\n  error: could not find `Cargo.toml`");
}

// cargo's text of a build with nothing to say, piped or run without JSON messages, is a clean
// build; the same lines from a run that failed are not.
TEST(CargoBuild, FinishedLineAloneIsClean) {
  std::string text = slurp(tool_fixture("cargo/build_clean_human.txt"));
  auto piped = parse_cargo_build_output({text, "", 0, true});
  ASSERT_EQ(piped.tier(), ParseTier::Full);
  EXPECT_EQ(piped.text(), "BUILD OK | warnings: 0 | errors: 0");
  EXPECT_TRUE(parse_cargo_build_output({"", text, 0}).record()->success);
  auto failed = parse_cargo_build_output({"", text, 101});
  EXPECT_TRUE(failed.record() == nullptr || !failed.record()->success) << failed.text();
}

// A cause longer than the cap keeps cargo's first line and the end, where the build script or
// linker says what went wrong.
TEST(CargoBuild, LongCauseKeepsItsEnd) {
  std::string err = "error: failed to run custom build command for `x`\n";
  for (int i = 1; i <= 40; ++i) err += "  progress " + std::to_string(i) + "\n";
  err += "  fatal: missing libfoo.so\n";
  auto result = parse_cargo_build_output({"", err, 101});
  EXPECT_TRUE(result.text().starts_with("BUILD FAILED | warnings: 0 | errors: 1\n"
                                        "  error: failed to run custom build command for `x`\n"
                                        "  ... 23 lines left out\n  progress 24\n"))
      << result.text();
  EXPECT_TRUE(result.text().ends_with("\n  progress 40\n  fatal: missing libfoo.so")) << result.text();
}

// A run that failed is never a clean build: cargo's status decides, and its own words say why.
TEST(CargoBuild, FailedRunIsNeverOk) {
  // cargo could not fetch a dependency; a warning line came first.
  auto missing = cargo_fixture("build_missing_dependency", 101);
  EXPECT_TRUE(missing.text().starts_with("BUILD FAILED | warnings: 1 | errors: 1\n"
                                         "  error: no matching package named `aho-corasick` found\n"
                                         "  location searched: crates.io index\n"))
      << missing.text();
  struct Case {
    std::string out, err;
    std::optional<int> status;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           // Words no parser knows: passed through.
           {"", "frobnicator jammed\nwarning: late\n", 3, "frobnicator jammed\nwarning: late\n"},
           {"", "frobnicator jammed\n", std::nullopt, "frobnicator jammed\n"},
           // cargo said the build went well, yet exited 101: the status wins.
           {R"({"reason":"build-finished","success":true})", "error: linker `cc` not found\n", 101,
            "BUILD FAILED | warnings: 0 | errors: 1\n  error: linker `cc` not found"},
           {R"({"reason":"build-finished","success":true})", "", 101,
            R"({"reason":"build-finished","success":true})"},
       }) {
    auto result = parse_cargo_build_output({c.out, c.err, c.status});
    EXPECT_EQ(result.text(), c.shown) << c.err;
    EXPECT_FALSE(result.text().starts_with("BUILD OK"));
  }
}

TEST(Tsc, RealDiagnosticsOnStandardOutput) {
  std::string out = slurp(tool_fixture("tsc/errors.stdout"));
  auto result = parse_tsc_output({out, "", 1});
  ASSERT_EQ(result.tier(), ParseTier::Full);
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 0 | errors: 2\n"
            "  src/main.ts:1:7 TS2322 Type 'string' is not assignable to type 'number'.\n"
            "  src/main.ts:3:3 TS2322 Type 'string' is not assignable to type 'number'.");
  // The indented lines under an error say which types differ.
  auto explained = parse_tsc_output({slurp(tool_fixture("tsc/errors_explained.stdout")), "", 1});
  EXPECT_TRUE(explained.text().ends_with(
      "\n  src/main.ts:8:14 TS2322 Type '(x: string) => string' is not assignable to type '(x: number) => string'.\n"
      "    Types of parameters 'x' and 'x' are incompatible.\n"
      "    Type 'number' is not assignable to type 'string'."))
      << explained.text();
  EXPECT_TRUE(explained.text().starts_with("BUILD FAILED | warnings: 0 | errors: 4\n"));
  std::string unlocated = slurp(tool_fixture("tsc/no_location.stdout"));
  auto run_error = parse_tsc_output({unlocated, "", 1});
  EXPECT_TRUE(run_error.text().starts_with("BUILD FAILED | warnings: 0 | errors: 1\n  TS5058 The specified path"));
}

// --pretty draws each error as "file:line:col - error TSnnnn: message", its chain under it, then
// a code frame with its related places: the same errors as the plain form, nothing passed through.
TEST(Tsc, PrettyFormReadsAsThePlainOne) {
  auto plain = parse_tsc_output({slurp(tool_fixture("tsc/errors_explained.stdout")), "", 1});
  auto pretty = parse_tsc_output({strip_ansi(slurp(tool_fixture("tsc/pretty_errors.stdout"))), "", 1});
  ASSERT_EQ(pretty.tier(), ParseTier::Full);
  EXPECT_FALSE(pretty.record()->success);
  EXPECT_EQ(pretty.record()->errors, plain.record()->errors);
  EXPECT_TRUE(pretty.text().ends_with(
      "\n  src/main.ts:8:14 TS2322 Type '(x: string) => string' is not assignable to type '(x: number) => string'.\n"
      "    Types of parameters 'x' and 'x' are incompatible.\n"
      "    Type 'number' is not assignable to type 'string'."))
      << pretty.text();
  EXPECT_NE(pretty.text().find("TS2741 Property 'y' is missing in type '{ x: number; }' but required in type "
                               "'Point'.\n    src/main.ts:6:30 'y' is declared here.\n"),
            std::string::npos)
      << pretty.text();
  EXPECT_EQ(pretty.text().find("~"), std::string::npos) << "the code frame is tsc's drawing, not the error";
}

// A chain longer than the cap keeps its end: the types that differ, named last.
TEST(Tsc, LongChainKeepsItsEnd) {
  std::string out = "src/a.ts(1,1): error TS2322: Type 'A' is not assignable to type 'B'.\n";
  for (int i = 1; i <= 7; ++i) out += "  step " + std::to_string(i) + "\n";
  out += "src/b.ts(2,2): error TS1005: ';' expected.\n";
  EXPECT_EQ(parse_tsc_output({out, "", 2}).text(),
            "BUILD FAILED | warnings: 0 | errors: 2\n"
            "  src/a.ts:1:1 TS2322 Type 'A' is not assignable to type 'B'.\n"
            "    ... 3 lines left out\n    step 4\n    step 5\n    step 6\n    step 7\n"
            "  src/b.ts:2:2 TS1005 ';' expected.");
}

TEST(Tsc, LinesAndSilence) {
  auto parenthesised = parse_tsc_output({"", "src/a(1).ts(4,2): error TS1005: ';' expected.\n", 2});
  EXPECT_EQ(parenthesised.text(), "BUILD FAILED | warnings: 0 | errors: 1\n  src/a(1).ts:4:2 TS1005 ';' expected.");
  auto banner = parse_tsc_output({"Version 7.0.2\n", "", 0});
  ASSERT_EQ(banner.tier(), ParseTier::Passthrough);
  EXPECT_EQ(banner.text(), "Version 7.0.2\n");
  EXPECT_EQ(parse_tsc_output({"src/a.ts(1,1): warning TS1: x", "", 0}).tier(), ParseTier::Passthrough);
  EXPECT_EQ(parse_tsc_output({"", "  \n", 0}).text(), "BUILD OK | warnings: 0 | errors: 0");
  auto silent_failure = parse_tsc_output({"", "", 2});
  EXPECT_EQ(silent_failure.text(), "BUILD FAILED | warnings: 0 | errors: 0\n  tsc exited with status 2 without output");
  EXPECT_FALSE(parse_tsc_output({"", "", std::nullopt}).record()->success);
}

}  // namespace
}  // namespace vesk
