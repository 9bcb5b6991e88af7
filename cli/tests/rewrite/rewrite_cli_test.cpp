#include <gtest/gtest.h>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::with_stdin;

TEST(RewriteCli, PrintsTheRewriteOrExitsOne) {
  testing::RunResult found = run_vesk({"rewrite", "cargo", "test", "--", "--nocapture"});
  EXPECT_EQ(found.out, "vesk test cargo -- --nocapture\n");
  EXPECT_EQ(found.status, 0);
  testing::RunResult none = run_vesk({"rewrite", "make"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(run_vesk({"rewrite", "git status && git diff"}).out,
            "vesk git status && vesk git diff\n");
  EXPECT_EQ(run_vesk({"rewrite", "echo $(pwd) && ls"}).status, 1);
  EXPECT_EQ(run_vesk({"rewrite", "git", "status", "--suggest"}).out,
            "vesk git status --suggest\n");
}

TEST(RewriteCli, ExemptCommandIsPrintedUnchanged) {
  testing::RunResult exempt = run_vesk({"rewrite", "git", "worktree", "list"});
  EXPECT_EQ(exempt.out, "git worktree list\n");
  EXPECT_EQ(exempt.status, 0);
  EXPECT_NE(run_vesk({"rewrite", "--suggest", "git", "worktree", "list"}).out.find("\"match\":false"),
            std::string::npos);
}

TEST(RewriteCli, SuggestRecords) {
  EXPECT_EQ(run_vesk({"rewrite", "--suggest", "make"}).out,
            "{\"version\":1,\"match\":false,\"original\":\"make\",\"rewritten\":\"\","
            "\"category\":\"\",\"confidence\":\"\",\"compound\":false,"
            "\"vesk_hook_version\":\"2.5.0\"}\n");
  EXPECT_EQ(run_vesk({"rewrite", "--suggest"}, with_stdin("pytest -v\nmake\n")).out,
            "{\"version\":1,\"match\":true,\"original\":\"pytest -v\",\"rewritten\":\"vesk test "
            "pytest -v\",\"category\":\"test\",\"confidence\":\"exact\",\"compound\":false,"
            "\"vesk_hook_version\":\"2.5.0\"}\n");
  std::string read = run_vesk({"rewrite", "--suggest", "cat", "src/main.rs"}).out;
  EXPECT_NE(read.find("\"category\":\"read\""), std::string::npos);
  std::string compound = run_vesk({"rewrite", "--suggest", "git status && git diff"}).out;
  EXPECT_NE(compound.find("\"compound\":true"), std::string::npos);
  std::string empty = run_vesk({"rewrite", "--suggest"}, with_stdin("")).out;
  EXPECT_NE(empty.find("\"original\":\"\""), std::string::npos);
}

TEST(RewriteCli, StandardInputFirstLineOnly) {
  testing::RunResult piped = run_vesk({"rewrite"}, with_stdin("git    status\ngit diff\n"));
  EXPECT_EQ(piped.out, "vesk git status\n");
  testing::RunResult empty = run_vesk({"rewrite"}, with_stdin(""));
  EXPECT_EQ(empty.status, 1);
  testing::RunResult invalid = run_vesk({"rewrite"}, with_stdin("git status \xff\n"));
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.err, "Error: stream did not contain valid UTF-8\n");
}

TEST(RewriteCli, HelpWinsOverEverything) {
  for (auto args : {std::vector<std::string>{"rewrite", "--help"},
                    std::vector<std::string>{"rewrite", "--hook", "-h"},
                    std::vector<std::string>{"rewrite", "git", "commit", "-h"}}) {
    testing::RunResult help = run_vesk(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("vesk rewrite\n\n  Rewrite common developer commands"));
    EXPECT_TRUE(help.out.ends_with("  1  No rewrite match (nothing printed)\n"));
  }
}

}  // namespace
}  // namespace vesk
