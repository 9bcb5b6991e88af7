/*
 * Checks the renderers that turn parsed tool results (file lists, test runs, builds, infra calls,
 * git and package commands) into a result holding both its fields and a rendered text. Each test
 * compares the rendered string exactly, so any change to a header, separator, indent or trailing
 * newline must be matched here. The bounding test ties its expectations to the DETAIL_LINE_BYTES,
 * DETAIL_LINES_SHOWN and FAILED_TESTS_SHOWN limits.
 */
#include "output/records.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

// Entries are indented two spaces under the header, the footer follows them as one more indented
// line, and nothing ends with a newline.
TEST(FileListRender, HeaderEntriesAndFooter) {
  EXPECT_EQ(build_file_list_result("rg", 3, 3, {"a.rs", "b.rs", "c.rs"}, std::nullopt).rendered,
            "RG: rg | 3 entries (showing 3)\n  a.rs\n  b.rs\n  c.rs");
  // The header counts come from the arguments, not from the entry list: 12 entries are reported
  // while none are passed.
  EXPECT_EQ(build_file_list_result("find", 12, 0, {}, "... 12 more").rendered,
            "FIND: find | 12 entries (showing 0)\n  ... 12 more");
  EXPECT_EQ(build_file_list_result("ls", 0, 0, {}, std::nullopt).rendered,
            "LS: ls | 0 entries (showing 0)");
  auto result = build_file_list_result("tree", 5, 1, {"x"}, "more");
  EXPECT_EQ(result.tool, "tree");
  EXPECT_EQ(result.total_count, 5u);
  EXPECT_EQ(result.shown_count, 1u);
  EXPECT_EQ(result.entries, std::vector<std::string>{"x"});
  EXPECT_EQ(result.footer, "more");
}

// The tool word must be upper-cased as text, not byte by byte, or "é" would stay lower case.
TEST(FileListRender, ToolWordIsUpperCasedBeyondAscii) {
  EXPECT_EQ(build_file_list_result("grép", 1, 1, {"é"}, std::nullopt).rendered,
            "GRÉP: grép | 1 entries (showing 1)\n  é");
}

// Only failures are listed, above the summary, each detail line indented two spaces; a passing
// entry's detail is dropped.
TEST(TestRender, SummaryAndFailures) {
  TestEntry failed_with_detail{"mod::b", TestOutcome::Fail, "assert 1 == 2\nleft: 1"};
  TestEntry failed_bare{"mod::c", TestOutcome::Fail, std::nullopt};
  TestEntry passed{"mod::a", TestOutcome::Pass, "not shown"};
  TestEntry skipped{"mod::d", TestOutcome::Skip, std::nullopt};

  // The summary struct reads as pass, fail, skip, then an optional duration.
  EXPECT_EQ(build_test_result({3, 2, 1, std::nullopt},
                              {passed, failed_with_detail, skipped, failed_bare})
                .rendered,
            "FAIL: mod::b\n"
            "  assert 1 == 2\n"
            "  left: 1\n"
            "FAIL: mod::c\n"
            "PASS: 3 | FAIL: 2 | SKIP: 1");
  // With no failure counted, no entry is listed even when one says it failed.
  EXPECT_EQ(build_test_result({1, 0, 0, std::nullopt}, {failed_bare}).rendered,
            "PASS: 1 | FAIL: 0 | SKIP: 0");
}

// Long details and long lists are cut, and say how much was left out; a detail keeps its first
// lines and its end, where the message and place are.
TEST(TestRender, DetailsAndFailuresAreBounded) {
  std::string detail = "first\n\n   \n" + std::string(DETAIL_LINE_BYTES + 10, 'x') + "\n";
  for (std::size_t i = 0; i < DETAIL_LINES_SHOWN + 3; ++i) detail += "line\n";
  detail += "t.rs:9: boom\n";
  std::string rendered = build_test_result({0, 1, 0, std::nullopt}, {{"t", TestOutcome::Fail, detail}}).rendered;
  // Blank lines are dropped and the long line is cut to DETAIL_LINE_BYTES followed by "...";
  // keeping DETAIL_LINES_SHOWN lines leaves 6 out whatever the limit is.
  EXPECT_TRUE(rendered.starts_with("FAIL: t\n  first\n  " + std::string(DETAIL_LINE_BYTES, 'x') +
                                   "...\n  line\n  line\n  ... +6 more lines\n  line\n"))
      << rendered;
  EXPECT_TRUE(rendered.ends_with("  line\n  t.rs:9: boom\nPASS: 0 | FAIL: 1 | SKIP: 0")) << rendered;
  // One newline ends the header, one ends each kept line and one ends the marker; the summary has
  // none.
  EXPECT_EQ(std::ranges::count(rendered, '\n'), 1 + DETAIL_LINES_SHOWN + 1) << rendered;

  std::vector<TestEntry> many;
  // The literals t29, t30 and 32 below assume FAILED_TESTS_SHOWN is 30 and must change with it.
  for (std::size_t i = 0; i < FAILED_TESTS_SHOWN + 2; ++i) many.push_back({"t" + std::to_string(i), TestOutcome::Fail, {}});
  std::string listed = build_test_result({0, many.size(), 0, std::nullopt}, many).rendered;
  EXPECT_NE(listed.find("FAIL: t29\n... +2 more failed tests\nPASS: 0 | FAIL: 32"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("FAIL: t30\n"), std::string::npos);
}

// The duration is added only when set, and only it gets separators: 1000 passes print as plain
// digits.
TEST(TestRender, DurationUsesThousandsSeparatorsOnlyWhenPresent) {
  // The separator comes from format_thousands ("1,234,567" once the tokenizer module lands).
  EXPECT_EQ(fmt_test_summary({1, 0, 0, 1234567}),
            "PASS: 1 | FAIL: 0 | SKIP: 0 | Duration: " + format_thousands(1234567) + "ms");
  EXPECT_EQ(fmt_test_summary({1000, 0, 0, 12}), "PASS: 1000 | FAIL: 0 | SKIP: 0 | Duration: 12ms");
  EXPECT_EQ(fmt_test_summary({0, 0, 0, std::nullopt}), "PASS: 0 | FAIL: 0 | SKIP: 0");
}

TEST(BuildRender, MessagesUnderEveryOutcome) {
  // Messages are listed under the header whether the build passed or failed.
  EXPECT_EQ(build_build_result(true, 2, 0, {"a.rs:1:2 dead_code x", "a.rs:3:4 unused_variables y"}).rendered,
            "BUILD OK | warnings: 2 | errors: 0\n  a.rs:1:2 dead_code x\n  a.rs:3:4 unused_variables y");
  EXPECT_EQ(build_build_result(true, 0, 0, {}).rendered, "BUILD OK | warnings: 0 | errors: 0");
  EXPECT_EQ(build_build_result(false, 0, 2, {"error[E1]: a", "error[E2]: b"}).rendered,
            "BUILD FAILED | warnings: 0 | errors: 2\n  error[E1]: a\n  error[E2]: b");
}

TEST(InfraRender, HeaderAndItems) {
  // An empty summary still leaves the "| " separator, trailing space included.
  EXPECT_EQ(build_infra_result("curl", "GET", "", {}).rendered, "INFRA: curl GET | ");
  // Each item renders as "key: value" on its own indented line.
  EXPECT_EQ(build_infra_result("aws", "s3 ls", "2 buckets", {{"bucket", "a"}, {"bucket", "b"}})
                .rendered,
            "INFRA: aws s3 ls | 2 buckets\n  bucket: a\n  bucket: b");
}

TEST(GitRender, HeaderAndDetails) {
  auto result = build_git_result("status", "main", {"M a.rs", "?? b.rs"});
  EXPECT_EQ(result.rendered, "[status] main\n  M a.rs\n  ?? b.rs");
  // build_git_result sets no tier.
  EXPECT_EQ(result.tier, std::nullopt);
  EXPECT_EQ(build_git_result("fetch", "up to date", {}).rendered, "[fetch] up to date");
}

TEST(PkgRender, OneHeaderPerOperation) {
  struct Case {
    PkgOperation operation;
    const char* header;
  };
  // Each operation alternative picks its own header fields; the tool name is passed through
  // unchanged.
  const Case cases[] = {
      {{PkgOperation::Install{1, 2, 3, 4}},
       "PKG INSTALL | npm | added: 1 | removed: 2 | changed: 3 | warnings: 4"},
      {{PkgOperation::Audit{1, 2, 3, 4, 10}},
       "PKG AUDIT | npm | critical: 1 | high: 2 | moderate: 3 | low: 4 | total: 10"},
      {{PkgOperation::Outdated{0}}, "PKG OUTDATED | npm | 0 packages"},
      {{PkgOperation::Check{7}}, "PKG CHECK | npm | 7 issues"},
      {{PkgOperation::List{20, 2}}, "PKG LIST | npm | 20 total | 2 flagged"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_pkg_result("npm", c.operation, false, {}).rendered, c.header);
  }
  // With the flag set and one line given, that line follows the header indented two spaces.
  EXPECT_EQ(build_pkg_result("pip", {PkgOperation::Check{1}}, true, {"a 1.0 needs b"}).rendered,
            "PKG CHECK | pip | 1 issues\n  a 1.0 needs b");
}

}  // namespace
}  // namespace vesk
