/*
 * Tests how findings become a LintResult: counting, grouping by rule in byte order, rendering with
 * caps, and the JSON form. Kept reports put a tool's own diff above the findings it could not
 * show. read_lint_output must fall back to passthrough when a nonzero or missing exit code is not
 * explained by errors or warnings. The last test covers how user flags are detected and where
 * report flags are inserted.
 */
#include <gtest/gtest.h>

#include "cmd/lint/lint_frame.hpp"
#include "cmd/lint/lint_issue.hpp"
#include "output/json_forms.hpp"

namespace vesk {
namespace {

// Builds a LintIssue in the aggregate's field order (file, rule, message, line, severity, column);
// column 0 leaves the column out of the location, as with "b.py:7".
LintIssue issue(std::string file, std::string rule, std::uint32_t line, LintSeverity severity,
                std::string message = "message", std::uint32_t column = 0) {
  return LintIssue{std::move(file), std::move(rule), std::move(message), line, severity, column};
}

// Uppercase sorts first in byte order, so the groups come out A, a, b. Errors are 4: both b
// findings, A, and c.py's error, though c.py sits in group a, labelled warnings.
TEST(BuildLintResult, CountsGroupsByByteOrderAndRendersEachFindingWithItsMessage) {
  LintResult result = build_lint_result(
      "ruff", {issue("a.py", "b", 3, LintSeverity::Error, "first", 5),
               issue("b.py", "a", 7, LintSeverity::Warning, "unused x"),
               issue("a.py", "A", 9, LintSeverity::Error, "too long (99 > 88)", 89),
               issue("a.py", "b", 3, LintSeverity::Error, "second", 5),
               issue("c.py", "a", 1, LintSeverity::Error, "unused y")});
  EXPECT_EQ(result.errors, 4u);
  EXPECT_EQ(result.warnings, 1u);
  ASSERT_EQ(result.groups.size(), 3u);
  EXPECT_EQ(result.groups[0].rule, "A");
  EXPECT_EQ(result.groups[1].rule, "a");
  // The first finding met decides the group's severity.
  EXPECT_EQ(result.groups[1].severity, LintSeverity::Warning);
  // Identical locations are kept as separate findings, not merged.
  EXPECT_EQ(result.groups[2].locations, (std::vector<std::string>{"a.py:3:5", "a.py:3:5"}));
  EXPECT_EQ(result.groups[2].messages, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(result.files_formatted);
  EXPECT_EQ(result.rendered,
            "LINT: 4 errors, 1 warnings | ruff\n"
            "  A (1 error):\n    a.py:9:89 too long (99 > 88)\n"
            "  a (2 warnings):\n    b.py:7 unused x\n    c.py:1 unused y\n"
            "  b (2 errors):\n    a.py:3:5 first\n    a.py:3:5 second");
  auto json = lint_result_json(LintParseResult::full(result));
  ASSERT_TRUE(json);
  EXPECT_NE(json->find(R"j("locations":["a.py:9:89"],"messages":["too long (99 > 88)"])j"), std::string::npos)
      << *json;
}

// formatting_issue gives every file the same message, so the group header carries it once and all
// 60 paths are listed.
TEST(BuildLintResult, SharedMessagesAreSaidOnceAndLongRulesAreCapped) {
  // A formatter's list: one message for every file, said once, and never capped.
  std::vector<LintIssue> files;
  for (int i = 0; i < 60; ++i) files.push_back(formatting_issue("f" + std::to_string(i) + ".go", "not formatted"));
  LintResult listed = build_lint_result("gofmt", files);
  EXPECT_TRUE(listed.rendered.starts_with("LINT: 0 errors, 60 warnings | gofmt\n"
                                          "  formatting (60 warnings): not formatted\n    f0.go\n    f1.go\n"))
      << listed.rendered;
  EXPECT_TRUE(listed.rendered.ends_with("\n    f59.go")) << listed.rendered;

  // Findings at lines are capped per rule, with the count of the rest.
  std::vector<LintIssue> many;
  for (std::uint32_t i = 1; i <= 53; ++i) many.push_back(issue("a.py", "E1", i, LintSeverity::Error, "m" + std::to_string(i)));
  LintResult capped = build_lint_result("ruff", many);
  // Per rule, the first 50 findings are rendered and the other 3 are summed as "+3 more", while
  // groups[0] still holds all 53 locations.
  EXPECT_NE(capped.rendered.find("\n    a.py:50 m50\n    +3 more"), std::string::npos) << capped.rendered;
  EXPECT_EQ(capped.rendered.find("a.py:51"), std::string::npos);
  EXPECT_EQ(capped.groups[0].locations.size(), 53u);

  // Only the first line of a long explanation is shown.
  LintResult explained = build_lint_result(
      "biome", {issue("a.js", "parse", 1, LintSeverity::Error, "Expected an identifier\n\nmore words", 7)});
  EXPECT_EQ(explained.rendered, "LINT: 1 errors, 0 warnings | biome\n  parse (1 error):\n    a.js:1:7 Expected an identifier");
}

// The counts keep the formatting finding (1 warning), but the rendered header says 0 warnings and
// lists only the syntax group under the kept diff; an empty kept report renders as clean.
TEST(BuildLintResult, AKeptReportIsPrintedWithTheFilesItCouldNotRead) {
  const std::string diff = "--- a.go.orig\n+++ a.go\n@@ -1 +1 @@\n-x:=1\n+x := 1\n";
  LintResult kept = kept_report_result(
      "gofmt", {formatting_issue("a.go", "not formatted"), issue("bad.go", "syntax", 2, LintSeverity::Error, "expected ')'", 8)},
      diff);
  EXPECT_EQ(kept.warnings, 1u);
  EXPECT_EQ(kept.errors, 1u);
  EXPECT_EQ(kept.rendered, diff + "LINT: 1 errors, 0 warnings | gofmt\n  syntax (1 error):\n    bad.go:2:8 expected ')'");
  EXPECT_EQ(kept_report_result("gofmt", {}, "").rendered, "LINT OK | gofmt | 0 issues");
}

// Info-only findings still form a group with its count, but the rendered line reads as clean.
TEST(BuildLintResult, InfoFindingsAreKeptButNotRendered) {
  LintResult none = build_lint_result("mypy", {});
  EXPECT_EQ(none.rendered, "LINT OK | mypy | 0 issues");
  EXPECT_TRUE(none.groups.empty());

  LintResult notes = build_lint_result(
      "mypy", {issue("a.py", "note", 1, LintSeverity::Info), issue("a.py", "note", 2, LintSeverity::Info)});
  EXPECT_EQ(notes.rendered, "LINT OK | mypy | 0 issues");
  ASSERT_EQ(notes.groups.size(), 1u);
  EXPECT_EQ(notes.groups[0].count, 2u);
}

// files_formatted appears in the JSON even when it is 0, and groups is an empty array.
TEST(BuildLintResult, FormattedFilesResultCarriesItsCountInJson) {
  LintResult written = formatted_files_result("black", 0);
  EXPECT_EQ(written.rendered, "LINT OK | black (0 files formatted)");
  auto json = lint_result_json(LintParseResult::full(written));
  ASSERT_TRUE(json);
  EXPECT_EQ(*json,
            R"({"tool":"black","errors":0,"warnings":0,"groups":[],"files_formatted":0,)"
            R"j("rendered":"LINT OK | black (0 files formatted)"})j");
}

// These parsers ignore their input and return fixed results, so the test below isolates how the
// exit code changes the tier.
LintParseResult clean_parse(std::string_view, std::string_view, std::optional<int>) {
  return full_formatted("t", 0);
}
LintParseResult finding_parse(std::string_view, std::string_view, std::optional<int>) {
  return full_lint("t", {issue("a", "r", 1, LintSeverity::Warning)});
}
LintParseResult info_parse(std::string_view, std::string_view, std::optional<int>) {
  return degraded_lint("t", {issue("a", "r", 1, LintSeverity::Info)}, "w");
}

// Any run other than exit 0 that yields no error or warning falls to passthrough, with stdout and
// stderr joined by a newline; this covers a clean result on exit 2, a missing exit code, and infos
// on exit 1. Findings on exit 1 stay Full.
TEST(ReadLintOutput, AFailedRunIsNeverSummarisedAsClean) {
  struct Case {
    LintParser parse;
    std::optional<int> exit_code;
    ParseTier tier;
  };
  const Case cases[] = {
      {clean_parse, 0, ParseTier::Full},
      {clean_parse, 2, ParseTier::Passthrough},
      {clean_parse, std::nullopt, ParseTier::Passthrough},
      {info_parse, 1, ParseTier::Passthrough},
      {info_parse, 0, ParseTier::Degraded},
      {finding_parse, 1, ParseTier::Full},
  };
  for (const Case& c : cases) {
    LintParseResult result = read_lint_output(c.parse, "out", "err", c.exit_code);
    EXPECT_EQ(result.tier(), c.tier) << c.exit_code.value_or(-1);
    if (result.tier() == ParseTier::Passthrough) {
      EXPECT_EQ(result.text(), "out\nerr");
    }
  }
}

// flag_given matches a whole name or "name=value", not a prefix, so "-fjson" is not "-f" and
// "--output=x" is not "--out". add_linter_flags puts the flags first when there is no subcommand
// word and always before "--".
TEST(LintArguments, FlagsCountWithOrWithoutValueAndAddedFlagsFollowTheSubcommandWord) {
  std::vector<std::string> args = {"-fjson", "--output=x", "--", "--check"};
  EXPECT_TRUE(flag_given(args, {"--output"}));
  EXPECT_TRUE(flag_given(args, {"--check"}));  // after "--" too
  EXPECT_FALSE(flag_given(args, {"-f"}));
  EXPECT_FALSE(flag_given(args, {"--out"}));

  add_linter_flags(args, {"--format", "json"});
  EXPECT_EQ(args, (std::vector<std::string>{"--format", "json", "-fjson", "--output=x", "--",
                                            "--check"}));
  // After the subcommand word, never after a last option that takes a value.
  std::vector<std::string> check = {"check", "src", "--config"};
  add_linter_flags(check, {"--output-format", "json"});
  EXPECT_EQ(check, (std::vector<std::string>{"check", "--output-format", "json", "src", "--config"}));
  std::vector<std::string> separated = {"--", "-x"};
  add_linter_flags(separated, {"--format=json"});
  EXPECT_EQ(separated, (std::vector<std::string>{"--format=json", "--", "-x"}));
}

}  // namespace
}  // namespace vesk
