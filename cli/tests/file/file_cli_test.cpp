// vesk file over the real rg, grep, find, ls and tree on one small tree (built once): names
// with blanks and non-ASCII bytes, hidden files, a symbolic link, more files than the caps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "cmd/git/git_path.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "temp_tree.hpp"
#include "tokens/tokenizer.hpp"
#include "tool_stub.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::RunOptions;

class FileCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<testing::TempTree>();
    std::string script = std::string(VESK_FIXTURES_DIR) + "/tools/make_search_tree.sh";
    tree_->run("", fmt::format("sh '{}' t", script));
    tree_->write("t/docs/bad\xff name.txt", "needle bytes\n");
  }
  static void TearDownTestSuite() { tree_.reset(); }

  // Standard input is /dev/null: rg given a pattern alone searches a readable standard input.
  static RunOptions in_tree() {
    RunOptions options = testing::with_env({}, tree_->path("t"));
    options.stdin_file = "/dev/null";
    return options;
  }
  // The output of a shell command in the tree, without its final line feed.
  static std::string shell(const std::string& command) {
    std::string out = tree_->run("t", command);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  static std::unique_ptr<testing::TempTree> tree_;
};

std::unique_ptr<testing::TempTree> FileCli::tree_;

// The summary of `vesk file ARGS`, from its JSON form: printed as text only where it costs fewer
// tokens than the tool's own listing, which is printed otherwise.
std::string summary_of(std::vector<std::string> args, const RunOptions& options) {
  args.insert(args.begin() + 1, "--json");
  auto value = nlohmann::json::parse(run_vesk(args, options).out, nullptr, false);
  if (value.contains("rendered")) return value["rendered"].get<std::string>() + "\n";
  if (value.contains("result")) return value["result"]["rendered"].get<std::string>() + "\n";
  return "<no summary>";
}

TEST_F(FileCli, RgGroupsEveryMatchOfTheRealSearch) {
  EXPECT_EQ(run_vesk({"file", "rg", "needle"}, in_tree()).status, 0);
  testing::RunResult run{summary_of({"file", "rg", "needle"}, in_tree()), "", 0};
  std::string matches = shell("rg -c needle | awk -F: '{s += $NF} END {print s}'");
  std::string files = shell("rg -l needle | wc -l");
  // One header line.
  EXPECT_TRUE(run.out.starts_with(fmt::format("RG: {} matches in {} files (showing 50)\n", matches, files)))
      << run.out;
  // rg runs as written (no line numbers into a pipe); a file name that is not UTF-8 still has
  // its own group.
  EXPECT_NE(run.out.find("\n\"docs/bad\\357\\277\\275 name.txt\"\n  needle bytes\n"), std::string::npos) << run.out;
  // Line numbers where the user asked rg for them.
  std::string numbered = summary_of({"file", "rg", "-n", "needle", "docs"}, in_tree());
  EXPECT_NE(numbered.find("\n\"docs/bad\\357\\277\\275 name.txt\"\n  :1: needle bytes\n"), std::string::npos)
      << numbered;
  // Every matching file is named, also past the fifty shown with their lines.
  std::string listed = shell("rg -l needle | grep -v bad");
  std::size_t at = 0;
  for (std::size_t end; at < listed.size(); at = end + 1) {
    end = std::min(listed.find('\n', at), listed.size());
    std::string name = quote_git_path(listed.substr(at, end - at));  // quoted as git status quotes it
    EXPECT_TRUE(run.out.find("\n" + name + "\n") != std::string::npos ||
                run.out.find("\n" + name + " (") != std::string::npos)
        << name;
  }
}

TEST_F(FileCli, ContextAndTheFormsOfGrepAndRgKeepTheFileNames) {
  // Summaries of so few lines are longer than the lines: their forms are read from --json, and
  // the tool's own lines are what is printed.
  auto context_run = run_vesk({"file", "rg", "-n", "-C1", "needle", "src"}, in_tree());
  EXPECT_EQ(context_run.out, tree_->run("t", "rg -n -C1 needle src"));
  std::string context = summary_of({"file", "rg", "-n", "-C1", "needle", "src"}, in_tree());
  EXPECT_EQ(context,
            "RG: 3 matches in 1 files\nsrc/main.txt\n"
            "  :1: needle one\n  -2- no\n  :3: needle two\n  :4: 12:30 needle time\n");
  std::string grep_context = summary_of({"file", "grep", "-rn", "-B1", "needle two", "src"}, in_tree());
  EXPECT_EQ(grep_context,
            "GREP: 1 match in 1 files\nsrc/main.txt\n  -2- no\n  :3: needle two\n");
  std::string single = summary_of({"file", "grep", "needle", "src/main.txt"}, in_tree());
  EXPECT_EQ(single,
            "GREP: 3 matches in 1 files\nsrc/main.txt\n  needle one\n  needle two\n  12:30 needle time\n");
  std::string names = summary_of({"file", "grep", "-rl", "needle", "src", "docs/my notes.txt"}, in_tree());
  EXPECT_EQ(names, "GREP: 2 files\nsrc/main.txt\ndocs/my notes.txt\n");
  std::string counts = summary_of({"file", "grep", "-c", "needle", "src/main.txt", "docs/my notes.txt"}, in_tree());
  EXPECT_EQ(counts, "GREP: 4 matches in 2 files\nsrc/main.txt (3 matches)\ndocs/my notes.txt (1 match)\n");
  auto none = run_vesk({"file", "grep", "-rn", "no-such-text-anywhere", "src"}, in_tree());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
}

TEST_F(FileCli, AddedFlagsGoBeforeTheUsersDoubleDash) {
  auto rg = run_vesk({"file", "rg", "needle", "--", "docs"}, in_tree());
  EXPECT_EQ(rg.status, 0) << rg.err;
  std::string rg_summary = summary_of({"file", "rg", "needle", "--", "docs"}, in_tree());
  EXPECT_NE(rg_summary.find("RG: 3 matches in 3 files\n"), std::string::npos) << rg_summary;
  auto tree_run = run_vesk({"file", "tree", "--", "docs"}, in_tree());
  EXPECT_EQ(tree_run.status, 0) << tree_run.err;
  std::string tree = summary_of({"file", "tree", "--", "docs"}, in_tree());
  EXPECT_TRUE(tree.ends_with(" directories, 3 files\n")) << tree;
  EXPECT_EQ(tree.find("charset"), std::string::npos) << tree;
}

// The tool's own errors and warnings stay, with its status, in text and JSON alike: a missing
// path, a bad pattern, and matches beside one path that could not be read.
TEST_F(FileCli, EveryFileCommandKeepsTheToolsStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
    std::string matched;  // a match still shown beside the error
  };
  const std::vector<Case> cases = {
      {{"ls", "-la", "no_such_dir"}, "no_such_dir", ""},
      {{"tree", "no_such_dir"}, "no_such_dir", ""},
      {{"find", "no_such_dir"}, "no_such_dir", ""},
      {{"grep", "-rn", "needle", "no_such_dir"}, "no_such_dir", ""},
      {{"rg", "-n", "["}, "regex parse error", ""},
      {{"rg", "-n", "needle", "docs", "no_such_dir"}, "no_such_dir", "needle"},
      {{"grep", "-rn", "needle", "docs", "no_such_dir"}, "no_such_dir", "needle"},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      std::vector<std::string> args{"file"};
      if (json) args.emplace_back("--json");
      args.insert(args.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
      std::string tool_line;
      for (const std::string& word : c.args) tool_line += "'" + word + "' ";
      int tool_status = std::stoi(shell(tool_line + ">/dev/null 2>&1; echo $?"));
      auto run = run_vesk(args, in_tree());
      EXPECT_NE(tool_status, 0);
      EXPECT_EQ(run.status, tool_status) << run.out << run.err;
      // Beside a summary on standard error, or within the tool's own text where that is shorter.
      EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
      if (!c.matched.empty()) {
        EXPECT_NE(run.out.find(c.matched), std::string::npos) << run.out;
      }
    }
  }
}

TEST_F(FileCli, RgWithoutJsonAndPipedRgOutput) {
  auto counts = run_vesk({"file", "rg", "-c", "--sort", "path", "needle", "many"}, in_tree());
  // rg's own counts are shorter than the summary: the guardrail prints them, every file named.
  EXPECT_TRUE(counts.out.starts_with("many/f00.txt:1\nmany/f01.txt:1\n")) << counts.out;
  EXPECT_TRUE(counts.out.ends_with("\nmany/f54.txt:1\n")) << counts.out;
  // Plain rg into a pipe has no line numbers: the text is kept as it was.
  std::string plain = tree_->run("t", "rg needle src");
  EXPECT_EQ(run_vesk({"file", "rg"}, testing::with_stdin(plain)).out, plain);
  std::string numbered = summary_of({"file", "rg"}, testing::with_stdin(tree_->run("t", "rg -n needle src")));
  EXPECT_NE(numbered.find("RG: 3 matches in 1 files\n"), std::string::npos) << numbered;
  // One file's numbered lines, which rg prints without its name, are summarised too: every
  // match counted, the first shown, under a name that says the file was not given.
  std::string one_file;
  for (int i = 1; i <= 400; ++i) one_file += std::to_string(i * 3) + ":  let needle_" + std::to_string(i) + " = lookup(table, " + std::to_string(i) + ");\n";
  auto single = run_vesk({"file", "rg"}, testing::with_stdin(one_file));
  EXPECT_EQ(single.status, 0);
  EXPECT_LT(single.out.size(), one_file.size() / 2) << single.out;
  EXPECT_NE(single.out.find("RG: 400 matches in 1 files"), std::string::npos) << single.out;
  EXPECT_NE(single.out.find("(the file searched)"), std::string::npos) << single.out;
  EXPECT_NE(single.out.find(":3:   let needle_1 = lookup(table, 1);"), std::string::npos) << single.out;
  auto none = run_vesk({"file", "rg", "no-such-text-anywhere"}, in_tree());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
}

// A "--json" after the tool word is rg's own (its event stream), not ls's, find's or tree's:
// theirs asks for vesk's JSON form and never reaches the tool.
TEST(FileJsonWord, BelongsToTheToolThatDefinesIt) {
  struct Case {
    std::string program;
    std::vector<std::string> words;
    std::string runs;
  };
  for (const Case& c : std::vector<Case>{
           {"rg", {"file", "rg", "--json", "needle", "src"}, "--json\nneedle\nsrc\n"},
           {"rg", {"file", "--json", "rg", "needle", "src"}, "needle\nsrc\n"},
           {"ls", {"file", "ls", "--json", "src"}, "src\n"},
           {"find", {"file", "--", "find", "src"}, "src\n"},
       }) {
    testing::ToolStub stub(c.program);
    testing::run_vesk(c.words, testing::with_env(stub.env()));
    EXPECT_EQ(stub.args(), c.runs) << ::testing::PrintToString(c.words);
  }
}

// Piped `rg --json` is the raw side as it came in: its line numbers kept, counted against its
// own size, and nothing printed that rg did not report (a match without a path is counted as
// not read, never made a file; events out of order add no separator lines).
TEST_F(FileCli, PipedRgJsonIsReadAsItCame) {
  std::string events = tree_->run("t", "rg --json -n needle src docs/my\\ notes.txt") +
                       R"({"type":"match","data":{"lines":{"text":"hit\n"},"line_number":4}})" "\n"
                       R"({"type":"context","data":{"path":{"text":"src/main.txt"},"lines":{"text":"late\n"},"line_number":9}})" "\n";
  auto run = run_vesk({"file", "rg", "--show-stats"}, testing::with_stdin(events));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "RG: 4 matches in 2 files\ndocs/my notes.txt\n  :1: needle x\n"
            "src/main.txt\n  :1: needle one\n  :3: needle two\n  :4: 12:30 needle time\n  -9- late\n"
            "1 line of the JSON stream not read as events\n");
  EXPECT_TRUE(run.err.starts_with(fmt::format("\n[vesk] {} tokens → {} tokens", count_tokens(events),
                                              count_tokens(run.out.substr(0, run.out.size() - 1)))))
      << run.err;
}

// Every line of a short search is shown, however many a file holds; a long one caps each file
// to fit and says how many more each has.
TEST(FileSearchBudget, RgShowsAShortSearchWhole) {
  testing::TempTree tree;
  std::string seven;
  for (int i = 1; i <= 7; ++i) seven += fmt::format("needle {}\n", i);
  tree.write("few/a.txt", seven);
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += fmt::format("needle {}\n", i);
  for (int f = 0; f < 30; ++f) tree.write(fmt::format("lots/f{:02}.txt", f), ten);
  RunOptions options = testing::with_env({}, tree.path(""));
  options.stdin_file = "/dev/null";
  std::string few = summary_of({"file", "rg", "needle", "few"}, options);
  EXPECT_EQ(few, "RG: 7 matches in 1 files\nfew/a.txt\n" + [] {
    std::string lines;
    for (int i = 1; i <= 7; ++i) lines += fmt::format("  needle {0}\n", i);
    return lines;
  }());
  std::string lots = summary_of({"file", "rg", "-n", "needle", "lots"}, options);
  EXPECT_TRUE(lots.starts_with("RG: 300 matches in 30 files\nlots/f00.txt\n  :1: needle 1\n  :2: needle 2\n"
                               "  :3: needle 3\n  +7 more\nlots/f01.txt\n"))
      << lots;
}

TEST_F(FileCli, GrepGroupsLikeRg) {
  EXPECT_EQ(run_vesk({"file", "grep", "-rn", "needle", "."}, in_tree()).status, 0);
  testing::RunResult run{summary_of({"file", "grep", "-rn", "needle", "."}, in_tree()), "", 0};
  std::string matches = shell("grep -rn needle . | wc -l");
  std::string files = shell("grep -rl needle . | wc -l");
  EXPECT_NE(run.out.find(fmt::format("GREP: {} matches in {} files (showing 50)", matches, files)),
            std::string::npos) << run.out;
}

// A name holding a line feed splits grep's line in two: the listing is grep's own text, never
// a summary naming a file that does not exist.
TEST(FileGrepNames, ALineOfNoFileLeavesGrepsOwnText) {
  testing::TempTree tree;
  tree.write("t/a\nb.txt", "needle\n");
  tree.write("t/c.txt", "needle\n");
  RunOptions options = testing::with_env({}, tree.path("t"));
  options.stdin_file = "/dev/null";
  auto run = run_vesk({"file", "grep", "-rn", "needle", "."}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, tree.run("t", "grep -rn needle ."));
}

// One such name among a long report: the rest is summarised, and its lines are shown as the tool
// printed them, under the summary, never dropped and never read as a match.
TEST(FileForgedNames, OneForgedNameLeavesTheRestSummarised) {
  testing::TempTree tree;
  for (int i = 1; i <= 102; ++i) {
    tree.write(fmt::format("t/src/m{}.py", i), fmt::format("x = 1\n# TODO item {}\n# TODO again {}\n", i, i));
  }
  tree.write("t/src/evil\nfake.py:99:TODO forged", "y = 2\n# TODO real\n");
  RunOptions options = testing::with_env({}, tree.path("t"));
  options.stdin_file = "/dev/null";
  for (const char* tool : {"grep", "rg"}) {
    std::vector<std::string> words{"file", "--run", tool, std::string(tool) == "grep" ? "-rn" : "-n", "TODO", "src"};
    auto run = run_vesk(words, options);
    EXPECT_EQ(run.status, 0) << tool << run.err;
    EXPECT_NE(run.out.find(" 204 matches in 102 files"), std::string::npos) << tool << "\n" << run.out;
    EXPECT_NE(run.out.find(fmt::format("2 lines not read as matches, as {} printed them:\nsrc/evil\nfake.py:99:TODO forged:2:# TODO real", tool)),
              std::string::npos)
        << tool << "\n" << run.out;
  }
}

// A name that holds a line feed and the shape of a match ("evil\nfake.py:99:TODO forged") among
// 42 others: no summary names fake.py or a line 99, and none invents a "<stdin>" file, run or
// piped, text or JSON. Where rg's JSON carries the name whole it is printed quoted as git
// status quotes it, on one line.
TEST(FileForgedNames, NoNameOrLineIsMadeUp) {
  testing::TempTree tree;
  for (int i = 1; i <= 42; ++i) tree.write(fmt::format("t/src/m{}.py", i), fmt::format("x = 1\n# TODO item {}\n", i));
  tree.write("t/src/evil\nfake.py:99:TODO forged", "y = 2\n# TODO real\n");
  RunOptions options = testing::with_env({}, tree.path("t"));
  options.stdin_file = "/dev/null";
  auto forged = [](const std::string& out) {
    return out.find("\nfake.py\n") != std::string::npos || out.find("\"fake.py\"") != std::string::npos ||
           out.find(":99: ") != std::string::npos || out.find("<stdin>") != std::string::npos;
  };
  for (std::vector<std::string> words : {std::vector<std::string>{"file", "--run", "rg", "-n", "TODO", "src"},
                                         {"file", "--run", "--json", "rg", "-n", "TODO", "src"},
                                         {"file", "--run", "grep", "-rn", "TODO", "src"},
                                         {"file", "--run", "--json", "grep", "-rn", "TODO", "src"}}) {
    auto run = run_vesk(words, options);
    EXPECT_EQ(run.status, 0) << fmt::format("{}", fmt::join(words, " ")) << run.err;
    EXPECT_FALSE(forged(run.out)) << fmt::format("{}", fmt::join(words, " ")) << "\n" << run.out;
  }
  for (std::string piped : {"grep -rn TODO src", "rg -n TODO src"}) {
    for (std::string json : {"", "--json"}) {
      std::vector<std::string> words{"file", piped.substr(0, piped.find(' '))};
      if (!json.empty()) words.insert(words.begin() + 1, json);
      auto run = run_vesk(words, testing::with_stdin(tree.run("t", piped)));
      EXPECT_EQ(run.status, 0) << piped << run.err;
      EXPECT_FALSE(forged(run.out)) << piped << " " << json << "\n" << run.out;
    }
  }
  auto events = run_vesk({"file", "rg"}, testing::with_stdin(tree.run("t", "rg --json -n TODO src")));
  EXPECT_EQ(events.status, 0) << events.err;
  EXPECT_NE(events.out.find("\n\"src/evil\\nfake.py:99:TODO forged\"\n  :2: # TODO real\n"), std::string::npos) << events.out;
  EXPECT_FALSE(forged(events.out)) << events.out;
}

// rg --json -N writes "line_number":null: each match is read, shown without a number, and a
// stream mixing such events with numbered ones loses no file.
TEST(FileRgJson, MatchesWithoutLineNumbersAreRead) {
  std::string unnumbered = testing::slurp(testing::tool_fixture("rg/json_unnumbered.jsonl"));
  auto run = run_vesk({"file", "rg"}, testing::with_stdin(unnumbered));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("RG: 3 matches in 2 files\n")) << run.out;
  EXPECT_NE(run.out.find("a/one.py\n  TODO one\n  TODO two\n"), std::string::npos) << run.out;
  auto mixed = run_vesk({"file", "rg"}, testing::with_stdin(testing::slurp(testing::tool_fixture("rg/json_mixed_numbering.jsonl"))));
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_TRUE(mixed.out.starts_with("RG: 4 matches in 3 files\n")) << mixed.out;
  EXPECT_NE(mixed.out.find("b/three.py\n  :1: TODO four"), std::string::npos) << mixed.out;
  EXPECT_EQ(mixed.out.find("not read"), std::string::npos) << mixed.out;
}

TEST_F(FileCli, FindListsAHundredOfAll) {
  std::string total = shell("find . | wc -l");
  auto run = run_vesk({"file", "find", "."}, in_tree());
  EXPECT_EQ(run.status, 0);
  // The listing of short names is cheaper than its summary: find's own lines are printed.
  std::string listing = tree_->run("t", "find .");
  listing.replace(listing.find("bad\xff"), 4, "bad\xEF\xBF\xBD");  // read as UTF-8
  EXPECT_EQ(run.out, listing);
  EXPECT_TRUE(summary_of({"file", "find", "."}, in_tree())
                  .starts_with(fmt::format("FIND: find | {} entries (showing", total)));
  // A bare find with /dev/null or an empty file as standard input runs find here.
  for (RunOptions options : {in_tree(), testing::with_env({}, tree_->path("t"))}) {
    std::string bare = summary_of({"file", "find"}, options);
    EXPECT_TRUE(bare.starts_with(fmt::format("FIND: find | {} entries (showing", total))) << bare;
  }
  EXPECT_EQ(summary_of({"file", "find"}, testing::with_stdin("a\nb\n")), "FIND: find | 2 entries (showing 2)\n  a\n  b\n");
  EXPECT_EQ(run_vesk({"file", "find"}, testing::with_stdin("a\nb\n")).out, "a\nb\n");
  auto missing = run_vesk({"file", "find", "no-such-dir"}, in_tree());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "FILE FAILED: find: \u2018no-such-dir\u2019: No such file or directory\n");
}

TEST_F(FileCli, LsCountsLongAndPlainListings) {
  std::string many = summary_of({"file", "ls", "-la", "many"}, in_tree());
  EXPECT_TRUE(many.starts_with("LS: ls | 57 entries (showing 57)\n  LS: 57 entries (2 dirs, 55 files)\n"))
      << many;
  std::string root = summary_of({"file", "ls", "-la"}, in_tree());
  EXPECT_NE(root.find("LS: 7 entries (5 dirs, 2 files)"), std::string::npos) << root;
  std::string docs = summary_of({"file", "ls", "docs"}, in_tree());
  EXPECT_EQ(docs, "LS: ls | 3 entries (showing 3)\n  bad\xEF\xBF\xBD name.txt\n  café.txt\n  my notes.txt\n");
  auto json = run_vesk({"file", "--json", "ls", "docs"}, in_tree());
  EXPECT_TRUE(json.out.starts_with("{\"result\":{\"entries\":[")) << json.out;
}

TEST_F(FileCli, TreeKeepsItsCountLine) {
  std::string summary = shell("tree . | tail -1");
  EXPECT_EQ(run_vesk({"file", "tree"}, in_tree()).status, 0);
  std::string shown = summary_of({"file", "tree"}, in_tree());
  EXPECT_TRUE(shown.ends_with(fmt::format("  (3 deeper entries hidden) — {}\n", summary))) << shown;
  auto json = run_vesk({"file", "tree", "-J"}, in_tree());
  EXPECT_EQ(json.out, fmt::format("TREE: tree | {} entries (showing 1)\n  {}\n",
                                  shell("tree -J . | tail -2 | head -1 | jq '.directories + .files'"),
                                  summary));
}

TEST_F(FileCli, MissingToolIsNamedWithItsHint) {
  auto run = run_vesk({"file", "rg", "x"}, testing::with_env({{"PATH", "/nonexistent"}}));
  EXPECT_EQ(run.status, 127);
  EXPECT_EQ(run.err, "error: 'rg' not found\nhint: Install ripgrep: https://github.com/BurntSushi/ripgrep#installation\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace vesk
