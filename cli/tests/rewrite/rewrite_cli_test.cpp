#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::with_stdin;

TEST(RewriteCli, PrintsTheRewriteOrExitsOne) {
  testing::RunResult found = run_vesk({"rewrite", "cargo", "test", "--", "--nocapture"});
  EXPECT_EQ(found.out, "vesk test --run cargo -- --nocapture\n");
  EXPECT_EQ(found.status, 0);
  testing::RunResult none = run_vesk({"rewrite", "make"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "vesk rewrite: the hook leaves this line as written\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(run_vesk({"rewrite", "git status && git diff"}).out,
            "vesk git status && vesk git diff\n");
  EXPECT_EQ(run_vesk({"rewrite", "echo $(pwd) && ls"}).status, 1);
  EXPECT_EQ(run_vesk({"rewrite", "git", "status", "--suggest"}).out,
            "vesk git status --suggest\n");
}

// Words given as arguments mean themselves: each is quoted where the shell would read it
// otherwise, so a script's "$@" is asked about as those words. One argument is a line.
TEST(RewriteCli, WordsComeOutQuotedAsGiven) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"git", "log", "--grep", "a b;c"}, "vesk git log --grep 'a b;c'\n"},
      {{"rg", "-n", "it's", "*.py"}, "vesk file --run rg -n 'it'\\''s' '*.py'\n"},
      {{"pytest", "-k", "$(rm -rf x)"}, "vesk test --run pytest -k '$(rm -rf x)'\n"},
      {{"git log --grep 'a b;c'"}, "vesk git log --grep 'a b;c'\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"rewrite"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    testing::RunResult run = run_vesk(args);
    EXPECT_EQ(run.out, c.out) << c.words.front();
    EXPECT_EQ(run.status, 0) << run.err;
  }
  // Words that make more than one command stay one word each: no line to rewrite.
  EXPECT_EQ(run_vesk({"rewrite", "git", "status;", "rm", "x"}).status, 1);
}

// With nothing to examine, a terminal on standard input is a usage error, one line.
TEST(RewriteCli, NoCommandIsAUsageError) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  for (auto args : {std::vector<std::string>{"rewrite"}, std::vector<std::string>{"rewrite", "--suggest"}}) {
    testing::RunResult run = run_vesk(args, testing::with_stdin_file(::ptsname(master)));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: missing required argument: <COMMAND> (see 'vesk rewrite --help')\n");
  }
  ::close(master);
}

// It answers what the hook runs: lines the hook leaves alone are said to stay as written,
// never printed changed (a vertical tab is part of a word to the shell).
TEST(RewriteCli, LinesTheHookLeavesAloneStayAsWritten) {
  for (std::string_view line : {"git worktree list", "cargo fmt --check", "cargo fmt\v--check",
                                "cat src/main.rs", "head -n 20 src/main.rs",
                                "vesk git status", "printf 'y\\n' | npm install"}) {
    testing::RunResult run = run_vesk({"rewrite", std::string(line)});
    EXPECT_EQ(run.out, "") << line;
    EXPECT_EQ(run.status, 1) << line;
    std::string suggested = run_vesk({"rewrite", "--suggest", std::string(line)}).out;
    EXPECT_NE(suggested.find("\"match\":false"), std::string::npos) << line;
  }
}

TEST(RewriteCli, SuggestRecords) {
  EXPECT_EQ(run_vesk({"rewrite", "--suggest", "make"}).out,
            "{\"version\":1,\"match\":false,\"original\":\"make\",\"rewritten\":\"\","
            "\"category\":\"\",\"confidence\":\"\",\"compound\":false,"
            "\"vesk_hook_version\":\"2.6.0\"}\n");
  EXPECT_EQ(run_vesk({"rewrite", "--suggest"}, with_stdin("pytest -v\n")).out,
            "{\"version\":1,\"match\":true,\"original\":\"pytest -v\",\"rewritten\":\"vesk test --run "
            "pytest -v\",\"category\":\"test\",\"confidence\":\"exact\",\"compound\":false,"
            "\"vesk_hook_version\":\"2.6.0\"}\n");
  std::string compound = run_vesk({"rewrite", "--suggest", "git status && git diff"}).out;
  EXPECT_NE(compound.find("\"compound\":true"), std::string::npos);
  std::string empty = run_vesk({"rewrite", "--suggest"}, with_stdin("")).out;
  EXPECT_NE(empty.find("\"original\":\"\""), std::string::npos);
}

// The hook is given the whole command: a second line is a second command, which the hook
// leaves alone with the first.
TEST(RewriteCli, StandardInputIsReadWhole) {
  testing::RunResult piped = run_vesk({"rewrite"}, with_stdin("git    status\n"));
  EXPECT_EQ(piped.out, "vesk git status\n");
  testing::RunResult two = run_vesk({"rewrite", "--suggest"}, with_stdin("git status\nrm -rf x"));
  EXPECT_NE(two.out.find("\"match\":false"), std::string::npos) << two.out;
  EXPECT_NE(two.out.find(R"("original":"git status\nrm -rf x")"), std::string::npos) << two.out;
  EXPECT_EQ(run_vesk({"rewrite"}, with_stdin("git status\ngit diff\n")).status, 1);
  // An empty line, piped or given, is no command: status 2, as the help says.
  for (auto [args, input] : {std::pair{std::vector<std::string>{"rewrite"}, std::string()},
                             std::pair{std::vector<std::string>{"rewrite"}, std::string("\n")},
                             std::pair{std::vector<std::string>{"rewrite", ""}, std::string()},
                             std::pair{std::vector<std::string>{"rewrite", "  "}, std::string()}}) {
    testing::RunResult empty = run_vesk(args, with_stdin(input));
    EXPECT_EQ(empty.status, 2) << args.size();
    EXPECT_EQ(empty.err, "Error: missing required argument: <COMMAND> (see 'vesk rewrite --help')\n");
  }
  testing::RunResult invalid = run_vesk({"rewrite"}, with_stdin("git status \xff\n"));
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.err, "Error: stream did not contain valid UTF-8\n");
}

// Every example of the help is one the hook rewrites.
TEST(RewriteCli, HelpExamplesAreRewritten) {
  std::string help = run_vesk({"rewrite", "--help"}).out;
  std::size_t at = help.find("Examples:\n");
  ASSERT_NE(at, std::string::npos);
  std::size_t end = help.find("\n\n", at);
  std::string_view examples = std::string_view(help).substr(at, end - at);
  std::size_t checked = 0;
  for (std::size_t pos = examples.find("  vesk rewrite "); pos != std::string_view::npos;
       pos = examples.find("  vesk rewrite ", pos + 1)) {
    std::size_t line_end = examples.find('\n', pos);
    std::string line(examples.substr(pos + 15, line_end - pos - 15));
    if (line.size() > 1 && line.front() == '\'') line = line.substr(1, line.size() - 2);
    EXPECT_EQ(run_vesk({"rewrite", line}).status, 0) << line;
    ++checked;
  }
  EXPECT_GE(checked, 3u);
}

TEST(RewriteCli, HelpBeforeTheCommandOnly) {
  for (auto args : {std::vector<std::string>{"rewrite", "--help"},
                    std::vector<std::string>{"rewrite", "--hook", "-h"},
                    std::vector<std::string>{"rewrite", "--suggest", "--help", "git", "status"}}) {
    testing::RunResult help = run_vesk(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("vesk rewrite\n\n  Show what the agent hook runs"));
  }
  // After the command's first word a help word is the command's own.
  testing::RunResult commands = run_vesk({"rewrite", "--suggest", "git", "commit", "-h"});
  EXPECT_NE(commands.out.find(R"("original":"git commit -h")"), std::string::npos)
      << commands.out;
}

// vesk's own flags are read only before the command: the switches main reads and a "--" are
// not the command's first word, and the command's own flags never become vesk's.
TEST(RewriteCli, OwnFlagsStandBeforeTheCommand) {
  const testing::RunResult plain = run_vesk({"rewrite", "git", "status"});
  ASSERT_EQ(plain.out, "vesk git status\n");
  for (auto args : {std::vector<std::string>{"rewrite", "--debug", "git", "status"},
                    std::vector<std::string>{"rewrite", "--", "git", "status"},
                    std::vector<std::string>{"rewrite", "--disable-analytics", "--", "git",
                                             "status"}}) {
    testing::RunResult run = run_vesk(args);
    EXPECT_EQ(run.out, plain.out) << args[1];
    EXPECT_EQ(run.status, 0) << args[1];
  }
  EXPECT_EQ(run_vesk({"rewrite", "--", "--suggest"}).out, "");
  testing::RunResult late = run_vesk({"rewrite", "git", "status", "--hook"});
  EXPECT_EQ(late.out, "vesk git status --hook\n");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// A reader that goes away (`| head -c 10`) ends vesk rewrite quietly by SIGPIPE, a 100 KB line
// and its --suggest record alike: no abort, no message.
TEST(RewriteCli, ClosedPipeEndsQuietly) {
  testing::TempDir dir;
  {
    std::ofstream line(dir / "line.txt");
    line << "git status " << std::string(100'000, 'a') << "\n";
  }
  for (std::string flag : {"", " --suggest"}) {
    std::string command = fmt::format("cd '{}' && bash -c '\"{}\" rewrite{} < line.txt 2>err.txt | head -c 10 >/dev/null; "
                                      "echo ${{PIPESTATUS[0]}} > status.txt'",
                                      dir.path().string(), VESK_BINARY, flag);
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(testing::slurp(dir / "status.txt"), "141\n") << flag;
    EXPECT_EQ(testing::slurp(dir / "err.txt"), "") << flag;
  }
}

}  // namespace
}  // namespace vesk
