// The file-search parsers over real tool output recorded in tests/fixtures/tools (versions in
// each tool's VERSION file; the tree they ran on is made by make_search_tree.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/file/file_parsers.hpp"
#include "output/json_forms.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

std::string recorded(const std::string& name) {
  return testing::slurp(std::string(VESK_FIXTURES_DIR) + "/tools/" + name);
}

const FileListResult& record_of(const ParseResult<FileListResult>& result) {
  if (const auto* full = std::get_if<ParseResult<FileListResult>::Full>(&result.value)) return full->record;
  return std::get<ParseResult<FileListResult>::Degraded>(result.value).record;
}

std::vector<std::string> warnings_of(const ParseResult<FileListResult>& result) {
  const auto* degraded = std::get_if<ParseResult<FileListResult>::Degraded>(&result.value);
  return degraded ? degraded->warnings : std::vector<std::string>{};
}

// ---- rg and grep ----

TEST(FileRg, JsonEventsGroupEveryMatch) {
  auto result = parse_rg_output(recorded("rg/json_matches.jsonl"));
  ASSERT_EQ(result.tier(), ParseTier::Full);
  const FileListResult& r = record_of(result);
  EXPECT_EQ(r.entries.front(), "RG: 60 matches in 58 files (showing 50)");
  EXPECT_EQ(r.total_count, 60u);
  // Every file is named: the eight after the fifty with their counts.
  EXPECT_FALSE(r.footer);
  EXPECT_EQ(r.entries.back(), "src/main.txt (3 matches)");
  EXPECT_EQ(r.entries[1], "\"docs/caf\\303\\251.txt\"");  // quoted as git status quotes it
  EXPECT_EQ(r.entries[2], "  :1: needle café");
}

TEST(FileRg, JsonEventsEdgeCases) {
  // A path rg could not write as UTF-8 comes as base64 bytes; other events are read but make
  // no line. Escapes that JSON carried go, as from any tool's text. An event without a path, a
  // line or its number, an empty context event and a JSON array are counted as not read, never
  // made a file.
  std::string events =
      "{\"type\":\"begin\",\"data\":{}}\n"
      "{\"type\":\"match\",\"data\":{\"path\":{\"bytes\":\"YmFk/y50eHQ=\"},\"lines\":{\"text\":\" x \"},"
      "\"line_number\":4}}\n"
      "{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"a\"},\"lines\":{\"text\":\"\\u001b[31my\\u001b[0m\\u0007\"},"
      "\"line_number\":2}}\n"
      "{\"type\":\"match\",\"data\":{\"lines\":{\"text\":\"z\"}}}\n"
      "{\"type\":\"context\",\"data\":{}}\n"
      "[1,2]\n"
      "{\"type\":\"summary\",\"data\":{}}\n";
  auto result = parse_rg_output(events);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  EXPECT_EQ(record_of(result).entries,
            (std::vector<std::string>{"RG: 2 matches in 2 files", "a", "  :2: y", "\"bad\\357\\277\\275.txt\"",
                                      "  :4:  x", "3 lines of the JSON stream not read as events"}));
  // Only a summary: no match; the stream is shown as it came, never an empty summary that
  // would claim it all saved.
  std::string summary_only = "{\"type\":\"summary\",\"data\":{}}\n";
  auto passed = parse_rg_output(summary_only);
  EXPECT_EQ(passed.tier(), ParseTier::Passthrough);
  EXPECT_EQ(passed.text(), summary_only);
}

TEST(FileRg, TextOutputTiers) {
  auto numbered = parse_rg_output(recorded("rg/numbered.txt"));
  ASSERT_EQ(numbered.tier(), ParseTier::Degraded);
  EXPECT_EQ(warnings_of(numbered), std::vector<std::string>{"rg: JSON parse failed, using regex"});
  EXPECT_EQ(record_of(numbered).total_count, 60u);

  auto context = parse_rg_output(recorded("rg/numbered_context.txt"));
  ASSERT_EQ(context.tier(), ParseTier::Degraded);
  EXPECT_EQ(record_of(context).total_count, 3u);

  // Without line numbers (rg into a pipe) and with counts, and no form read from the words,
  // the output stays as it is.
  for (const char* name : {"rg/unnumbered.txt", "rg/count.txt"}) {
    std::string text = recorded(name);
    auto result = parse_rg_output(text);
    EXPECT_EQ(result.tier(), ParseTier::Passthrough) << name;
    EXPECT_EQ(result.text(), text) << name;
  }
}

TEST(FileGrep, RecursiveAndSingleFileOutput) {
  auto recursive = parse_grep_output(recorded("grep/recursive_numbered.txt"));
  ASSERT_EQ(recursive.tier(), ParseTier::Full);
  EXPECT_EQ(record_of(recursive).entries.front(), "GREP: 61 matches in 59 files (showing 50)");

  auto single = parse_grep_output(recorded("grep/single_file.txt"));
  ASSERT_EQ(single.tier(), ParseTier::Full);
  EXPECT_EQ(record_of(single).entries,
            (std::vector<std::string>{"GREP: 3 matches in 1 files", "<stdin>",
                                      "  needle one", "  needle two", "  12:30 needle time"}));
  EXPECT_EQ(parse_grep_output("").tier(), ParseTier::Passthrough);
}

// rg runs as written; its form is read from the words: names unless one file was searched,
// numbers when asked for, no form where rg prints another layout.
TEST(FileRg, FormOfItsOwnTextFromTheWords) {
  using Args = std::vector<std::string>;
  auto is_directory = [](const std::string& path) { return path == "src" || path == "."; };
  struct Case {
    Args given;
    std::optional<SearchOutput> output;  // none: no form
    bool names = true;
    bool numbers = false;
  };
  const std::vector<Case> cases = {
      {{"foo", "src"}, SearchOutput::Lines, true, false},
      {{"-n", "foo", "src"}, SearchOutput::Lines, true, true},
      {{"foo"}, SearchOutput::Lines, true, false},  // the working folder
      {{"-n", "foo", "a.py"}, SearchOutput::Lines, false, true},
      {{"-H", "foo", "a.py"}, SearchOutput::Lines, true, false},
      {{"--no-filename", "foo", "src"}, SearchOutput::Lines, false, false},
      {{"-e", "foo", "a.py", "b.py"}, SearchOutput::Lines, true, false},
      {{"-C", "2", "foo", "a.py"}, std::nullopt},  // context reads as matches without numbers
      {{"--heading", "foo"}, std::nullopt},
      {{"--json", "foo"}, std::nullopt},
      {{"--vimgrep", "foo"}, std::nullopt},
      {{"-l", "foo"}, SearchOutput::FileNames},
      {{"--count=x", "foo"}, SearchOutput::Counts},
      {{"--", "-c"}, SearchOutput::Lines, true, false},  // "-c" after "--" is the pattern
  };
  for (const Case& c : cases) {
    std::optional<SearchForm> form = rg_search_form(c.given, is_directory);
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.given, " ")));
    ASSERT_EQ(form.has_value(), c.output.has_value());
    if (!form) continue;
    EXPECT_EQ(form->output, *c.output);
    if (form->output != SearchOutput::Lines) continue;
    EXPECT_EQ(form->with_file_name, c.names);
    EXPECT_EQ(form->line_numbers, c.numbers);
  }
}

// ---- find ----

TEST(FileFind, ListsTheFirstHundredPaths) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += fmt::format("  ./p{}  \n\n", i);
  auto result = parse_find_output(text, 0);
  ASSERT_EQ(result.tier(), ParseTier::Full);
  const FileListResult& r = record_of(result);
  EXPECT_EQ(r.total_count, 250u);
  EXPECT_EQ(r.shown_count, 100u);
  EXPECT_EQ(r.entries.front(), "./p0");
  EXPECT_EQ(r.footer, "... and 150 more");
  EXPECT_TRUE(r.rendered.starts_with("FIND: find | 250 entries (showing 100)\n  ./p0\n"));

  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += fmt::format("p{}\n", i);
  auto exactly = parse_find_output(hundred, 0);
  EXPECT_FALSE(record_of(exactly).footer);
}

TEST(FileFind, EmptyOutputDependsOnTheExitCode) {
  auto ok = parse_find_output("", 0);
  ASSERT_EQ(ok.tier(), ParseTier::Full);
  EXPECT_EQ(ok.text(), "FIND: find | 0 entries (showing 0)");
  EXPECT_EQ(parse_find_output(" \n", 1).tier(), ParseTier::Passthrough);
  EXPECT_EQ(parse_find_output("", std::nullopt).tier(), ParseTier::Passthrough);
  auto all = parse_find_output(recorded("find/all.txt"), 0);
  EXPECT_EQ(record_of(all).total_count, 70u);
}

// Listings, names and counts keep a bounded part and count to the end; grouped matches past
// the lines read say their counts are a floor.
TEST(FileFind, TotalsCountToTheEnd) {
  std::string paths;
  std::string names;
  std::string counts;
  std::string matches;
  for (int i = 0; i < 150000; ++i) {
    paths += "p\n";
    names += fmt::format("f{}.py\n", i);
    counts += fmt::format("f{}.py:2\n", i);
    matches += fmt::format("f{}.py:1:hit\n", i);
  }
  EXPECT_EQ(record_of(parse_find_output(paths, 0)).total_count, 150000u);
  EXPECT_EQ(record_of(parse_find_output(paths, 0)).footer, "... and 149900 more");
  SearchForm grep_form;
  grep_form.output = SearchOutput::Counts;
  auto counted = parse_grep_output(counts, grep_form);
  EXPECT_EQ(record_of(counted).entries.front(), "GREP: 300000 matches in 150000 files");
  EXPECT_EQ(record_of(counted).footer, "... and 149000 more files");
  grep_form.output = SearchOutput::FileNames;
  EXPECT_EQ(record_of(parse_grep_output(names, grep_form)).entries.front(), "GREP: 150000 files");
  EXPECT_EQ(record_of(parse_ls_output(names, LsLayout::OneNamePerLine)).total_count, 150000u);
  grep_form.output = SearchOutput::Lines;
  auto grouped = parse_grep_output(matches, grep_form);
  EXPECT_EQ(record_of(grouped).entries.front(),
            "GREP: over 100000 matches in over 100000 files (the first 100000 lines read) (showing 50)");
}

// ---- ls ----

TEST(FileLs, LongListingsCountDirectoriesAndFiles) {
  auto root = parse_ls_output(recorded("ls/long_root.txt"), LsLayout::OneNamePerLine);
  ASSERT_EQ(root.tier(), ParseTier::Full);
  EXPECT_EQ(record_of(root).entries.front(), "LS: 7 entries (5 dirs, 2 files)");
  EXPECT_EQ(record_of(root).shown_count, 7u);

  auto many = parse_ls_output(recorded("ls/long_many.txt"), LsLayout::OneNamePerLine);
  EXPECT_EQ(record_of(many).entries.front(), "LS: 57 entries (2 dirs, 55 files)");

  std::string big;
  for (int i = 0; i < 250; ++i) big += fmt::format("-rw-r--r-- 1 u u 0 Jan 1 00:00 f{}\n", i);
  big += "prw-r--r-- 1 u u 0 Jan 1 00:00 fifo\n";
  auto capped = parse_ls_output("total 0\n" + big, LsLayout::OneNamePerLine);
  const FileListResult& r = record_of(capped);
  EXPECT_EQ(r.total_count, 251u);
  EXPECT_EQ(r.shown_count, 100u);
  EXPECT_EQ(r.footer, "... and 151 more");
}

TEST(FileLs, PlainListings) {
  auto pipe = parse_ls_output("docs\nmy notes.txt\n", LsLayout::OneNamePerLine);
  ASSERT_EQ(pipe.tier(), ParseTier::Degraded);
  EXPECT_EQ(warnings_of(pipe), std::vector<std::string>{"ls: structured parse failed, using plain text"});
  EXPECT_EQ(record_of(pipe).entries, (std::vector<std::string>{"docs", "my notes.txt"}));

  auto columns = parse_ls_output("a  b  c\nd  e  f\n", LsLayout::NamesPerLine);
  EXPECT_EQ(record_of(columns).total_count, 6u);
  EXPECT_EQ(parse_ls_output("  \n", LsLayout::NamesPerLine).tier(), ParseTier::Passthrough);
  auto plain = parse_ls_output(recorded("ls/plain.txt"), LsLayout::OneNamePerLine);
  EXPECT_EQ(record_of(plain).total_count, 4u);
}

// ---- tree ----

TEST(FileTree, AsciiDrawingKeepsTheCountLineAndHidesDeepLines) {
  auto result = parse_tree_output(recorded("tree/ascii.txt"));
  ASSERT_EQ(result.tier(), ParseTier::Degraded);
  const FileListResult& r = record_of(result);
  EXPECT_EQ(r.footer, "(3 deeper entries hidden) — 9 directories, 60 files");
  EXPECT_EQ(r.total_count, 69u);
  EXPECT_EQ(r.shown_count, 66u);
  // The last child of the root starts with a backquote and is still listed.
  EXPECT_NE(std::ranges::find(r.entries, "`-- src"), r.entries.end());
}

TEST(FileTree, JsonReportAndBoxDrawing) {
  auto json = parse_tree_output(recorded("tree/json.txt"));
  ASSERT_EQ(json.tier(), ParseTier::Full);
  EXPECT_EQ(record_of(json).entries, std::vector<std::string>{"9 directories, 60 files"});
  EXPECT_EQ(record_of(json).total_count, 69u);
  EXPECT_EQ(record_of(json).shown_count, 1u);

  // Box-drawing lines have depth 0: nothing is hidden.
  auto boxes = parse_tree_output(recorded("tree/unicode.txt"));
  EXPECT_EQ(record_of(boxes).footer, "9 directories, 60 files");

  // A JSON array that is no report falls to the line reading.
  EXPECT_EQ(parse_tree_output("[1]").tier(), ParseTier::Degraded);
  EXPECT_EQ(parse_tree_output(" \n").tier(), ParseTier::Passthrough);
}

TEST(FileTree, HiddenLinesAndSummaryFormTheFooter) {
  std::string text = ".\n|-- a\n" + std::string(16, ' ') + "`-- deep\n\n1 directory, 1 file\n";
  auto result = parse_tree_output(text);
  const FileListResult& r = record_of(result);
  EXPECT_EQ(r.footer, "(1 deeper entries hidden) — 1 directories, 1 files");
  EXPECT_EQ(r.total_count, 2u);
  EXPECT_EQ(r.shown_count, 2u);
}

TEST(FileTree, ArgumentsGetAsciiBeforeTheUsersDoubleDash) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(tree_arguments(Args{"src"}), (Args{"--charset=ascii", "src"}));
  EXPECT_EQ(tree_arguments(Args{"-L", "2", "--", "src"}), (Args{"--charset=ascii", "-L", "2", "--", "src"}));
  EXPECT_EQ(tree_arguments(Args{"-I"}), (Args{"--charset=ascii", "-I"}));
  EXPECT_EQ(tree_arguments(Args{"--charset=utf-8"}), (Args{"--charset=utf-8"}));
  EXPECT_EQ(tree_arguments(Args{"--charset", "x"}), (Args{"--charset", "x"}));
}

TEST(FileJson, ForwardsTheListingInItsJsonForm) {
  auto result = parse_find_output("a\n", 0);
  auto json = file_list_result_json(result);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json,
            R"({"tool":"find","total_count":1,"shown_count":1,"entries":["a"],"rendered":"FIND: find | 1 entries (showing 1)\n  a"})");
}

}  // namespace
}  // namespace vesk
