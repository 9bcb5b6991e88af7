#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/file/file_parsers.hpp"

namespace vesk {
namespace {

TEST(MatchGrouping, KeepsTheIndentationAndThePathAsWritten) {
  auto result = parse_grep_lines("grep", " src/a b.rs:12:  let x = 1;  \r\n", GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries,
            (std::vector<std::string>{"GREP: 1 match in 1 files", " src/a b.rs", "  :12:   let x = 1;"}));
  // One header line.
  EXPECT_EQ(result->rendered, "GREP: 1 match in 1 files\n src/a b.rs\n  :12:   let x = 1;");
}

// A matched line of a minified file is cut between characters and says how much it left out.
TEST(MatchGrouping, CutsAVeryLongLineWithAMarker) {
  std::string line = "\tx" + std::string(MAX_SHOWN_LINE_BYTES - 3, 'a') + "\xC3\xA9" + std::string(10000, 'b');
  auto result = parse_grep_lines("grep", "min.js:1:" + line + "\n", GrepMode::Grep);
  ASSERT_TRUE(result);
  const std::string& shown = result->entries.back();
  EXPECT_EQ(shown, "  :1: \tx" + std::string(MAX_SHOWN_LINE_BYTES - 3, 'a') + "… [10002 more bytes]");
  EXPECT_EQ(shown_line_text("  short  "), "  short");
}

// A line the capture limit cut through shows the size the tool wrote, every other line its own:
// in the kept text it is its head joined to what was kept after the gap, the bytes between gone.
TEST(MatchGrouping, ALineTheCaptureCutShowsItsRealSize) {
  const std::string text = "a.txt:1:short\na.txt:2:" + std::string(600, 'x') + "\na.txt:3:" + std::string(700, 'y') + "\n";
  const LineSizes sizes(text, CutLine{1, 10'000'008});  // "a.txt:2:" and ten million bytes
  auto grouped = parse_grep_lines("rg", text, GrepMode::Rg, sizes);
  ASSERT_TRUE(grouped);
  EXPECT_EQ(grouped->entries[2], "  :1: short");
  EXPECT_EQ(grouped->entries[3], "  :2: " + std::string(MAX_SHOWN_LINE_BYTES, 'x') + "… [9999500 more bytes]");
  EXPECT_EQ(grouped->entries[4], "  :3: " + std::string(MAX_SHOWN_LINE_BYTES, 'y') + "… [200 more bytes]");
  // Without line numbers (rg on one file), and with no cut line.
  SearchForm one_file;
  one_file.with_file_name = false;
  one_file.line_numbers = false;
  const std::string bare = std::string(600, 'x') + "\n";
  auto single = parse_search_lines("rg", bare, one_file, LineSizes(bare, CutLine{0, 70'000'000}));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->entries.back(), "  " + std::string(MAX_SHOWN_LINE_BYTES, 'x') + "… [69999500 more bytes]");
  EXPECT_EQ(parse_search_lines("rg", bare, one_file)->entries.back(),
            "  " + std::string(MAX_SHOWN_LINE_BYTES, 'x') + "… [100 more bytes]");
}

// Every line is shown while all of them fit the budget; past it each file shows as many of its
// first matches as lets the whole fit, and says how many more it has.
TEST(MatchGrouping, CapsEachFileOnlyWhenTheWholeWouldBeLong) {
  struct Case {
    int files, matches_per_file;
    std::uint64_t shown_per_file;
  };
  const Case cases[] = {
      {1, 7, 7},                       // a short output: no cap
      {2, SHOWN_LINES_BUDGET / 2, SHOWN_LINES_BUDGET / 2},  // exactly the budget
      {30, 10, 3},                     // 300 lines: 3 per file fit 100
      {1, 250, MAX_KEPT_LINES_PER_FILE},  // one file: the lines it keeps
      {200, 3, 2},                     // the 50 files shown share the budget
  };
  for (const Case& c : cases) {
    std::string text;
    for (int f = 0; f < c.files; ++f) {
      for (int i = 1; i <= c.matches_per_file; ++i) text += fmt::format("f{:03}.rs:{}:hit\n", f, i);
    }
    auto result = parse_grep_lines("rg", text, GrepMode::Rg);
    ASSERT_TRUE(result);
    std::uint64_t shown_files = std::min<std::uint64_t>(c.files, MAX_FILES_SHOWN);
    EXPECT_EQ(result->total_count, static_cast<std::uint64_t>(c.files * c.matches_per_file));
    EXPECT_EQ(result->shown_count, shown_files * c.shown_per_file) << c.files << "x" << c.matches_per_file;
    std::string more = fmt::format("  +{} more", c.matches_per_file - c.shown_per_file);
    auto capped = static_cast<std::uint64_t>(std::ranges::count(result->entries, more));
    EXPECT_EQ(capped, c.shown_per_file < static_cast<std::uint64_t>(c.matches_per_file) ? shown_files : 0)
        << c.files << "x" << c.matches_per_file;
  }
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
  EXPECT_EQ(result->entries, (std::vector<std::string>{"GREP: 2 matches in 2 files", "b.py", "  :9: hit",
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
       {"GREP: 2 matches in 1 files", "notes.txt", "  :3: a needle", "  -4- context", "  :9: needle again"}},
      {{"needle", "notes.txt"}, "a needle\n", {"GREP: 1 match in 1 files", "notes.txt", "  a needle"}},
      // Recursive without numbers: "path:text", and a text holding a colon stays whole.
      {{"-r", "-e", "x", "src"}, "src/a.py:x = {1: 2}\n",
       {"GREP: 1 match in 1 files", "src/a.py", "  x = {1: 2}"}},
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

TEST(MatchGrouping, RgReportsContextAndPassesAStreamWithoutMatches) {
  const std::string events =
      R"({"type":"begin","data":{"path":{"text":"a.py"}}})" "\n"
      R"({"type":"context","data":{"path":{"text":"a.py"},"lines":{"text":"before\n"},"line_number":1}})" "\n"
      R"({"type":"match","data":{"path":{"text":"a.py"},"lines":{"text":"hit\n"},"line_number":2}})" "\n"
      R"({"type":"end","data":{"path":{"text":"a.py"}}})" "\n";
  auto found = parse_rg_output(events);
  ASSERT_EQ(found.tier(), ParseTier::Full);
  EXPECT_EQ(std::get<ParseResult<FileListResult>::Full>(found.value).record.entries,
            (std::vector<std::string>{"RG: 1 match in 1 files", "a.py", "  -1- before", "  :2: hit"}));
  const std::string summary_only = R"({"type":"summary","data":{"stats":{"matches":0}}})" "\n";
  auto none = parse_rg_output(summary_only);
  EXPECT_EQ(none.tier(), ParseTier::Passthrough);
  EXPECT_EQ(none.text(), summary_only);
  auto listed = parse_rg_output("a.py\nb.py\n", rg_search_form(std::vector<std::string>{"-l", "x"}, [](const std::string&) { return false; }));
  EXPECT_EQ(std::get<ParseResult<FileListResult>::Full>(listed.value).record.entries,
            (std::vector<std::string>{"RG: 2 files", "a.py", "b.py"}));
}

// grep over one stream: its bare lines are the matches of "<stdin>", its notes and diagnostics
// none. Among lines that name their files a bare line is the rest of a name holding a line
// feed: no "<stdin>" file is made of it, and the listing is grep's text.
TEST(MatchGrouping, GrepModeFilesBareLinesUnderStdinAndDropsBinaryNotes) {
  auto result = parse_grep_lines(
      "grep", "  plain text line\nBinary file x.bin matches\ngrep: y: Is a directory\n\n   \r\nmore text\n",
      GrepMode::Grep);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total_count, 2u);
  EXPECT_EQ(result->entries,
            (std::vector<std::string>{"GREP: 2 matches in 1 files", "<stdin>", "    plain text line", "  more text"}));
  EXPECT_FALSE(parse_grep_lines("grep", "src/evil\nfake.py:99:TODO forged:2:# TODO real\nsrc/a:3:y\n", GrepMode::Grep));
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
