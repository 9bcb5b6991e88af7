#include "cmd/build/build_parsers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "real_tools.hpp"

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
  EXPECT_EQ(build.text(), "BUILD OK | warnings: 3 | errors: 0");
  EXPECT_EQ(build.record()->messages,
            (std::vector<std::string>{"dead_code: 1 occurrence(s)", "unused_variables: 2 occurrence(s)"}));
  auto clippy = cargo_fixture("clippy_warnings", 0);
  EXPECT_EQ(clippy.text(), "BUILD OK | warnings: 4 | errors: 0");
  EXPECT_EQ(clippy.record()->messages.front(), "clippy::needless_return: 1 occurrence(s)");
}

TEST(CargoBuild, RealErrorIsOneLineWithCodeAndLocation) {
  auto result = cargo_fixture("build_error", 101);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 0 | errors: 1\n"
            "  error[E0308]: mismatched types in broken/src/lib.rs:2");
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
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 4 | errors: 3\n"
            "  error[E0425]: first in src/a.rs:7\n"
            "  error: second\n"
            "  error: third in unknown:3\n"
            "  a_code: 1 occurrence(s)\n"
            "  b_code: 1 occurrence(s)");
}

TEST(CargoBuild, WithoutBuildFinishedTheHumanTextCounts) {
  std::string err = "error[E0308]: mismatched types error[E0308]\nwarning: unused\n  warning: not at start\n";
  auto fallback = parse_cargo_build_output({R"({"reason":"compiler-artifact"})", err, std::nullopt});
  ASSERT_EQ(fallback.tier(), ParseTier::Degraded);
  EXPECT_EQ(fallback.text(), "BUILD FAILED | warnings: 1 | errors: 2\n  error[E0308]: mismatched types error[E0308]");
  auto passthrough = parse_cargo_build_output({"", "error: could not find `Cargo.toml`\n", 101});
  ASSERT_EQ(passthrough.tier(), ParseTier::Passthrough);
  EXPECT_EQ(passthrough.text(), "error: could not find `Cargo.toml`\n");
}

TEST(Tsc, RealDiagnosticsOnStandardOutput) {
  std::string out = slurp(tool_fixture("tsc/errors.stdout"));
  auto result = parse_tsc_output({out, "", 1});
  ASSERT_EQ(result.tier(), ParseTier::Full);
  EXPECT_EQ(result.text(),
            "BUILD FAILED | warnings: 0 | errors: 2\n"
            "  TS2322: Type 'string' is not assignable to type 'number'. (src/main.ts:1)\n"
            "  TS2322: Type 'string' is not assignable to type 'number'. (src/main.ts:3)");
  std::string unlocated = slurp(tool_fixture("tsc/no_location.stdout"));
  auto run_error = parse_tsc_output({unlocated, "", 1});
  EXPECT_TRUE(run_error.text().starts_with("BUILD FAILED | warnings: 0 | errors: 1\n  TS5058: The specified path"));
}

TEST(Tsc, LinesAndSilence) {
  auto parenthesised = parse_tsc_output({"", "src/a(1).ts(4,2): error TS1005: ';' expected.\n", 2});
  EXPECT_EQ(parenthesised.text(), "BUILD FAILED | warnings: 0 | errors: 1\n  TS1005: ';' expected. (src/a(1).ts:4)");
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
