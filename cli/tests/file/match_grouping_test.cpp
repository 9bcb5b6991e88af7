#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/file/file_parsers.hpp"

namespace vesk {
namespace {

TEST(MatchGrouping, TrimsTheLineButKeepsThePathAsWritten) {
  auto result = parse_grep_lines("grep", " src/a b.rs:12:  let x = 1;  \n", GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries,
            (std::vector<std::string>{"GREP: 1 matches in 1 files (showing 1)", " src/a b.rs",
                                      "  :12: let x = 1;"}));
  EXPECT_EQ(result->rendered,
            "GREP: grep | 1 entries (showing 1)\n  GREP: 1 matches in 1 files (showing 1)\n   "
            "src/a b.rs\n    :12: let x = 1;");
}

TEST(MatchGrouping, CountsEveryMatchButKeepsFivePerFile) {
  std::string text;
  for (int i = 1; i <= 7; ++i) text += fmt::format("a.rs:{}:hit\n", i);
  auto result = parse_grep_lines("rg", text, GrepMode::Rg);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_count, 7u);
  EXPECT_EQ(result->shown_count, 5u);
  EXPECT_EQ(result->entries.size(), 1u + 1u + 5u);
}

TEST(MatchGrouping, ShowsFiftyFilesInByteOrderAndCountsTheRest) {
  std::string text;
  for (int i = 59; i >= 0; --i) text += fmt::format("f{:02}:1:x\n", i);
  auto result = parse_grep_lines("grep", text, GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries.front(), "GREP: 60 matches in 60 files (showing 50)");
  EXPECT_EQ(result->entries[1], "f00");
  EXPECT_EQ(result->entries[2 * 50 - 1], "f49");
  EXPECT_EQ(result->footer, "... and 10 more files");
  EXPECT_EQ(result->total_count, 60u);
  EXPECT_EQ(result->shown_count, 50u);
}

TEST(MatchGrouping, GrepModeFilesBareLinesUnderStdinAndDropsBinaryNotes) {
  auto result = parse_grep_lines(
      "grep", "  plain text line\nBinary file x.bin matches\n\n   \r\nsrc/a:3:y\n", GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_count, 2u);
  EXPECT_EQ(result->entries,
            (std::vector<std::string>{"GREP: 2 matches in 2 files (showing 2)", "<stdin>",
                                      "    plain text line", "src/a", "  :3: y"}));
}

TEST(MatchGrouping, RgModeFindsNothingWithoutNumberedLines) {
  EXPECT_FALSE(parse_grep_lines("rg", "\n\nsome words\n3 matches\n", GrepMode::Rg));
  EXPECT_FALSE(parse_grep_lines("rg", "", GrepMode::Rg));
  EXPECT_FALSE(group_matches_by_file("rg", 0, {}));
}

// rg writes "path:text" into a pipe; a text starting "12:" there is no line number.
TEST(MatchGrouping, RgModeLeavesAListingWithoutLineNumbersAlone) {
  EXPECT_FALSE(parse_grep_lines("rg", "a.txt:needle\nb.txt:12:30 needle\n", GrepMode::Rg));
  // Counts ("-c") have the same shape.
  EXPECT_FALSE(parse_grep_lines("rg", "a.txt:3\nb.txt:12\n", GrepMode::Rg));
}

TEST(MatchGrouping, RgModeSkipsContextLinesOfListedFiles) {
  auto result = parse_grep_lines("rg", "src/a.rs-1-let x: u32;\nsrc/a.rs:2:hit\n--\nsrc/a.rs:9:hit\n",
                                 GrepMode::Rg);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_count, 2u);
}

}  // namespace
}  // namespace vesk
