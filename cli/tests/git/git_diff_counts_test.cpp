// The statistics line and analytics row of `vesk git diff` and `vesk git show`, checked against
// the tokenizer's own counts of git's text and of what vesk printed.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "git/git_sandbox.hpp"
#include "read_oracles.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

using testing::GitSandbox;
using testing::run_vesk;

// What vesk printed, as its record counts it: a JSON form without the line feed after it.
std::string printed_text(std::string out, bool json) {
  if (json && out.ends_with('\n')) out.pop_back();
  return out;
}

TEST(GitDiffCounts, StatisticsAndRowCountGitsTextAndThePrintedText) {
  GitSandbox box;
  box.init("r");
  // Git's text of a few kilobytes, so that it is counted beside the rendering, and a change
  // of a few bytes, counted where it is.
  std::string module;
  for (int i = 0; i < 60; ++i) module += fmt::format("def f{0}(x):\n    return x + {0}\n\n\n", i);
  testing::write_file(box.path("r/m.py"), module);
  testing::write_file(box.path("r/small.txt"), "one\n");
  // And in the work tree, changes to many files over a few hundred kilobytes of git's text:
  // each file is counted where it renders and the counts summed.
  std::string other;
  for (int i = 0; i < 300; ++i) other += fmt::format("def g{0}(x):\n    return x - {0}\n", i);
  std::filesystem::create_directories(box.path("r/many"));
  for (int i = 0; i < 30; ++i) testing::write_file(box.path(fmt::format("r/many/f{}.py", i)), other);
  box.sh("r", "git add . && git commit -qm base && sed -i 's/return x + /return x * /' m.py &&"
              "echo two > small.txt && git commit -qam second && sed -i 's/return x - /return x ** /' many/*.py &&"
              "rm many/f7.py");
  const std::string git_flags = " --no-color --src-prefix=a/ --dst-prefix=b/ --no-relative ";
  struct Case {
    std::vector<std::string> args;
    std::string git_command;
    bool json = false;
  };
  const Case cases[] = {
      {{"diff", "HEAD~1", "HEAD"}, "git diff" + git_flags + "HEAD~1 HEAD"},
      {{"diff", "--mode", "full", "HEAD~1", "HEAD"}, "git diff" + git_flags + "HEAD~1 HEAD"},
      {{"diff", "--json", "HEAD~1", "HEAD"}, "git diff" + git_flags + "HEAD~1 HEAD", true},
      {{"diff", "HEAD~1", "HEAD", "--", "small.txt"}, "git diff" + git_flags + "HEAD~1 HEAD -- small.txt"},
      {{"diff"}, "git diff" + git_flags},
      {{"diff", "--mode", "full"}, "git diff" + git_flags},
      {{"diff", "--json"}, "git diff" + git_flags, true},
      {{"show", "HEAD"}, "git show" + git_flags + "HEAD"},
      {{"show", "--json", "HEAD"}, "git show" + git_flags + "HEAD", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string label = fmt::format("{}", fmt::join(c.args, " "));
    const std::string db = (box.root() / fmt::format("store{}.db", i)).string();
    std::vector<std::string> args{"git", "-C", box.path("r").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.begin() + 4, "--show-stats");  // after the subcommand, before any "--"
    auto run = run_vesk(args, testing::with_env({{"VESK_ANALYTICS_DB", db}, {"VESK_DISABLE_ANALYTICS", "0"}}));
    ASSERT_EQ(run.status, 0) << label << run.err;
    const std::uint64_t raw = count_tokens(box.sh("r", c.git_command));
    const std::uint64_t printed = count_tokens(printed_text(run.out, c.json));
    EXPECT_EQ(run.err, testing::stats_line(raw, printed)) << label;
    EXPECT_EQ(testing::sqlite3_cli(db, "SELECT raw_tokens, compressed_tokens, parse_tier FROM token_savings"),
              fmt::format("{}|{}|full\n", raw, printed))
        << label;
  }
  // A file at a revision is its bytes; its row counts them once, for git's text and the printed.
  const std::string db = (box.root() / "file.db").string();
  auto file = run_vesk({"git", "-C", box.path("r").string(), "show", "HEAD:m.py"},
                       testing::with_env({{"VESK_ANALYTICS_DB", db}, {"VESK_DISABLE_ANALYTICS", "0"}}));
  ASSERT_EQ(file.status, 0) << file.err;
  const std::uint64_t tokens = count_tokens(file.out);
  EXPECT_EQ(testing::sqlite3_cli(db, "SELECT raw_tokens, compressed_tokens, parse_tier FROM token_savings"),
            fmt::format("{}|{}|passthrough\n", tokens, tokens));
}

}  // namespace
}  // namespace vesk
