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

TEST(MatchGrouping, CountsEveryMatchKeepsFivePerFileAndSaysHowManyMore) {
  std::string text;
  for (int i = 1; i <= 7; ++i) text += fmt::format("a.rs:{}:hit\n", i);
  auto result = parse_grep_lines("rg", text, GrepMode::Rg);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_count, 7u);
  EXPECT_EQ(result->shown_count, 5u);
  EXPECT_EQ(result->entries.size(), 1u + 1u + 5u + 1u);
  EXPECT_EQ(result->entries.back(), "  +2 more");
}

TEST(MatchGrouping, NamesEveryFileAfterTheFiftyShownWithTheirLines) {
  std::string text;
  for (int i = 59; i >= 0; --i) text += fmt::format("f{:02}:1:x\nf{:02}:2:y\n", i, i);
  auto result = parse_grep_lines("grep", text, GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries.front(), "GREP: 120 matches in 60 files (showing 50)");
  EXPECT_EQ(result->entries[1], "f00");
  EXPECT_EQ(result->entries[3 * 49 + 1], "f49");
  EXPECT_EQ(result->entries[3 * 50 + 1], "f50 (2 matches)");
  EXPECT_EQ(result->entries.back(), "f59 (2 matches)");
  EXPECT_FALSE(result->footer);
  EXPECT_EQ(result->total_count, 120u);
  EXPECT_EQ(result->shown_count, 100u);
}

TEST(MatchGrouping, ContextLinesStayWithTheirMatches) {
  // grep -n -C1: context "path-N-text" (also before a file's first match), "--" between groups.
  auto result = parse_grep_lines(
      "grep", "src/my-app.py-1-import os\nsrc/my-app.py:2:hit\nsrc/my-app.py-3-after\n--\nb.py:9:hit\n",
      GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_count, 2u);
  EXPECT_EQ(result->entries, (std::vector<std::string>{"GREP: 2 matches in 2 files (showing 2)", "b.py", "  :9: hit",
                                                       "src/my-app.py", "  -1- import os", "  :2: hit",
                                                       "  -3- after"}));
}

TEST(MatchGrouping, TheCommandLineTellsWhatEachLineIs) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      // One file: its name, not "<stdin>".
      {{"-n", "needle", "notes.txt"}, "3:a needle\n4-context\n9:needle again\n",
       {"GREP: 2 matches in 1 files (showing 1)", "notes.txt", "  :3: a needle", "  -4- context", "  :9: needle again"}},
      {{"needle", "notes.txt"}, "a needle\n", {"GREP: 1 matches in 1 files (showing 1)", "notes.txt", "  a needle"}},
      // Recursive without numbers: "path:text", and a text holding a colon stays whole.
      {{"-r", "-e", "x", "src"}, "src/a.py:x = {1: 2}\n",
       {"GREP: 1 matches in 1 files (showing 1)", "src/a.py", "  x = {1: 2}"}},
      // -l and -L: names of files.
      {{"-rl", "needle", "."}, "./a.txt\n./b c.txt\n", {"GREP: 2 files", "./a.txt", "./b c.txt"}},
      {{"-L", "needle", "a", "b"}, "b\n", {"GREP: 1 files", "b"}},
      // -c: files with matches named with their counts, the others counted.
      {{"-rc", "needle", "."}, "./a.txt:3\n./b.txt:0\n./c:d.txt:1\n",
       {"GREP: 4 matches in 2 files", "./a.txt (3 matches)", "./c:d.txt (1 match)"}},
      {{"-c", "needle", "one.txt"}, "5\n", {"GREP: 5 matches in 1 files", "one.txt (5 matches)"}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_grep_output(c.out, grep_search_form(c.args));
    ASSERT_EQ(parsed.tier(), ParseTier::Full) << c.out;
    EXPECT_EQ(std::get<ParseResult<FileListResult>::Full>(parsed.value).record.entries, c.entries) << c.out;
  }
  auto counted = parse_grep_output("./a.txt:0\n", grep_search_form(std::vector<std::string>{"-rc", "x", "."}));
  EXPECT_EQ(std::get<ParseResult<FileListResult>::Full>(counted.value).record.footer, "1 files without a match");
}

TEST(MatchGrouping, RgReportsContextAndNothingForNoMatch) {
  const std::string events =
      R"({"type":"begin","data":{"path":{"text":"a.py"}}})" "\n"
      R"({"type":"context","data":{"path":{"text":"a.py"},"lines":{"text":"before\n"},"line_number":1}})" "\n"
      R"({"type":"match","data":{"path":{"text":"a.py"},"lines":{"text":"hit\n"},"line_number":2}})" "\n"
      R"({"type":"end","data":{"path":{"text":"a.py"}}})" "\n";
  auto found = parse_rg_output(events);
  ASSERT_EQ(found.tier(), ParseTier::Full);
  EXPECT_EQ(std::get<ParseResult<FileListResult>::Full>(found.value).record.entries,
            (std::vector<std::string>{"RG: 1 matches in 1 files (showing 1)", "a.py", "  -1- before", "  :2: hit"}));
  auto none = parse_rg_output(R"({"type":"summary","data":{"stats":{"matches":0}}})" "\n");
  EXPECT_EQ(none.tier(), ParseTier::Passthrough);
  EXPECT_EQ(none.text(), "");
  auto listed = parse_rg_output("a.py\nb.py\n", rg_search_form(std::vector<std::string>{"-l", "x"}));
  EXPECT_EQ(std::get<ParseResult<FileListResult>::Full>(listed.value).record.entries,
            (std::vector<std::string>{"RG: 2 files", "a.py", "b.py"}));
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
