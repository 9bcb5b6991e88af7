#include <gtest/gtest.h>

#include "cmd/lint/lint_frame.hpp"
#include "cmd/lint/lint_issue.hpp"
#include "output/json_forms.hpp"

namespace vesk {
namespace {

LintIssue issue(std::string file, std::string rule, std::uint32_t line, LintSeverity severity) {
  return LintIssue{std::move(file), std::move(rule), "message", line, severity};
}

TEST(BuildLintResult, CountsGroupsByByteOrderAndRenders) {
  LintResult result = build_lint_result(
      "ruff", {issue("a.py", "b", 3, LintSeverity::Error), issue("b.py", "a", 7, LintSeverity::Warning),
               issue("a.py", "A", 9, LintSeverity::Error), issue("a.py", "b", 3, LintSeverity::Error),
               issue("c.py", "a", 1, LintSeverity::Error)});
  EXPECT_EQ(result.errors, 4u);
  EXPECT_EQ(result.warnings, 1u);
  ASSERT_EQ(result.groups.size(), 3u);
  EXPECT_EQ(result.groups[0].rule, "A");
  EXPECT_EQ(result.groups[1].rule, "a");
  // The first finding met decides the group's severity.
  EXPECT_EQ(result.groups[1].severity, LintSeverity::Warning);
  EXPECT_EQ(result.groups[2].locations, (std::vector<std::string>{"a.py:3", "a.py:3"}));
  EXPECT_FALSE(result.files_formatted);
  EXPECT_EQ(result.rendered,
            "LINT: 4 errors, 1 warnings | ruff\n"
            "  A (1 error):\n    a.py:9\n"
            "  a (2 warnings):\n    b.py:7\n    c.py:1\n"
            "  b (2 errors):\n    a.py:3\n    a.py:3");
}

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

TEST(BuildLintResult, FormattedFilesResultCarriesItsCountInJson) {
  LintResult written = formatted_files_result("black", 0);
  EXPECT_EQ(written.rendered, "LINT OK | black (0 files formatted)");
  auto json = lint_result_json(LintParseResult::full(written));
  ASSERT_TRUE(json);
  EXPECT_EQ(*json,
            R"({"tool":"black","errors":0,"warnings":0,"groups":[],"files_formatted":0,)"
            R"j("rendered":"LINT OK | black (0 files formatted)"})j");
}

LintParseResult clean_parse(std::string_view, std::string_view, std::optional<int>) {
  return full_formatted("t", 0);
}
LintParseResult finding_parse(std::string_view, std::string_view, std::optional<int>) {
  return full_lint("t", {issue("a", "r", 1, LintSeverity::Warning)});
}
LintParseResult info_parse(std::string_view, std::string_view, std::optional<int>) {
  return degraded_lint("t", {issue("a", "r", 1, LintSeverity::Info)}, "w");
}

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

TEST(LintArguments, FlagsCountWithOrWithoutValueAndAppendStaysBeforeDoubleDash) {
  std::vector<std::string> args = {"-fjson", "--output=x", "--", "--check"};
  EXPECT_TRUE(flag_given(args, {"--output"}));
  EXPECT_TRUE(flag_given(args, {"--check"}));  // after "--" too
  EXPECT_FALSE(flag_given(args, {"-f"}));
  EXPECT_FALSE(flag_given(args, {"--out"}));

  append_before_double_dash(args, {"--format", "json"});
  EXPECT_EQ(args, (std::vector<std::string>{"-fjson", "--output=x", "--format", "json", "--",
                                            "--check"}));
  std::vector<std::string> plain = {"src"};
  append_before_double_dash(plain, {"--format=json"});
  EXPECT_EQ(plain, (std::vector<std::string>{"src", "--format=json"}));
}

}  // namespace
}  // namespace vesk
