// The package commands as a user runs them: help, words, arguments passed on, exit codes.
#include <gtest/gtest.h>

#include <string>

#include "run_vesk.hpp"
#include "tool_stub.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::RunOptions;
using testing::ToolStub;
using testing::with_env;
using testing::with_stdin;

// Runs vesk with the stub first on PATH and standard input an empty file, as agents do.
testing::RunResult run_with(const ToolStub& stub, const std::vector<std::string>& args) {
  // Only env is overridden here, so a test that also pipes input builds its RunOptions by hand, as
  // the pipe case does.
  return run_vesk(args, with_env(stub.env()));
}

// Bare pkg and pkg --json both print the same help and exit 0; --json names no tool.
TEST(PkgCli, HelpAndUnknownWords) {
  auto pkg_help = run_vesk({"pkg"});
  EXPECT_EQ(pkg_help.status, 0);
  EXPECT_TRUE(pkg_help.out.starts_with("vesk pkg <tool> [subcmd] [args...]\n"));
  EXPECT_NE(pkg_help.out.find("Available tools:\n  npm\n  pnpm\n  pip\n  cargo\n"), std::string::npos);
  EXPECT_EQ(run_vesk({"pkg", "--json"}).out, pkg_help.out);
  // A help word after the tool word is the pkg help too: the tool's unknown-subcommand
  // message would point back to the same "--help".
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pkg", "pip", "--help"}, {"pkg", "npm", "install", "-h"}}) {
    auto help = run_vesk(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, pkg_help.out);
  }

  // A tool word with no subcommand prints that tool's usage instead of running it.
  EXPECT_TRUE(run_vesk({"pkg", "npm"}).out.starts_with("vesk pkg npm <subcmd> [args...]\n"));
  EXPECT_TRUE(run_vesk({"pkg", "pnpm"}).out.starts_with("vesk pkg pnpm <subcmd> [args...]\n"));
  EXPECT_TRUE(run_vesk({"pkg", "pip"}).out.starts_with("vesk pkg pip <subcmd> [args...]\n"));
  EXPECT_TRUE(run_vesk({"pkg", "cargo"}).out.starts_with("vesk pkg cargo <subcmd> [args...]\n"));

  // An unknown tool exits 2 and lists the four known tools on standard error.
  auto yarn = run_vesk({"pkg", "yarn"});
  EXPECT_EQ(yarn.status, 2);
  EXPECT_EQ(yarn.err,
            "Error: unknown tool 'yarn' for 'vesk pkg' (available: npm, pnpm, pip, cargo) (see 'vesk pkg --help')\n");

  struct Unknown {
    std::vector<std::string> args;
    std::string message;
  };
  // Subcommand words match case-sensitively, so Install is rejected, and each tool has its own
  // list. Every case exits 2 and the stub shows the tool never started, so the word is checked
  // before anything runs.
  for (const Unknown& c : std::vector<Unknown>{
           {{"pkg", "npm", "update"}, "Error: unknown subcommand 'update' for 'vesk pkg npm' (available: install, audit, outdated, ls) (see 'vesk pkg --help')\n"},
           {{"pkg", "npm", "Install"}, "Error: unknown subcommand 'Install' for 'vesk pkg npm' (available: install, audit, outdated, ls) (see 'vesk pkg --help')\n"},
           {{"pkg", "pnpm", "remove", "lodash"}, "Error: unknown subcommand 'remove' for 'vesk pkg pnpm' (available: install, add, audit, outdated) (see 'vesk pkg --help')\n"},
           {{"pkg", "pip", "uninstall"}, "Error: unknown subcommand 'uninstall' for 'vesk pkg pip' (available: install, check, list) (see 'vesk pkg --help')\n"},
           {{"pkg", "cargo", "update"}, "Error: unknown subcommand 'update' for 'vesk pkg cargo' (available: audit) (see 'vesk pkg --help')\n"},
       }) {
    ToolStub stub(c.args[1]);
    auto result = run_with(stub, c.args);
    EXPECT_EQ(result.status, 2) << c.args[2];
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(stub.ran());
  }
}

// runs is what the stub received. Aliases are rewritten, i to install and list to ls. --json
// becomes each tool's own flag, such as --format json for pnpm outdated or --outdated
// --format=json for pip list, and is dropped where the tool has none. A user's own --json= or
// --format= wins and the extra --json goes. npm ls --json gains --depth=0 unless a depth is given.
// --json may come before the tool word.
TEST(PkgCli, ArgumentsPassedToTheTool) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string runs;  // one argument a line
  };
  for (const Case& c : std::vector<Case>{
           {"npm", {"pkg", "npm", "ci"}, "ci\n"},
           {"npm", {"pkg", "npm", "i", "lodash"}, "install\nlodash\n"},
           {"npm", {"pkg", "npm", "list"}, "ls\n"},
           {"npm", {"pkg", "npm", "ls", "--json"}, "ls\n--json\n--depth=0\n"},
           {"npm", {"pkg", "npm", "ls", "--depth=2", "--json"}, "ls\n--depth=2\n--json\n"},
           {"npm", {"pkg", "--json", "npm", "audit"}, "audit\n--json\n"},
           {"npm", {"pkg", "npm", "install", "--json=true"}, "install\n--json=true\n"},
           {"npm", {"pkg", "npm", "install", "--json=true", "--json"}, "install\n--json=true\n"},
           {"pnpm", {"pkg", "pnpm", "i"}, "install\n"},
           {"pnpm", {"pkg", "pnpm", "install", "--json"}, "install\n"},
           {"pnpm", {"pkg", "pnpm", "outdated", "--json"}, "outdated\n--format\njson\n"},
           {"pnpm", {"pkg", "pnpm", "outdated", "--format=table", "--json"}, "outdated\n--format=table\n"},
           {"pnpm", {"pkg", "pnpm", "audit", "--json"}, "audit\n--json\n"},
           {"pip", {"pkg", "pip", "list", "--json"}, "list\n--outdated\n--format=json\n"},
           {"pip", {"pkg", "pip", "list", "--format=columns", "--json"}, "list\n--format=columns\n--outdated\n"},
           {"pip", {"pkg", "pip", "list"}, "list\n"},
           {"pip", {"pkg", "pip", "install", "--json"}, "install\n"},
           {"cargo", {"pkg", "cargo", "audit", "--json"}, "audit\n--json\n"},
           {"cargo", {"pkg", "cargo", "audit", "--json", "--json=true"}, "audit\n--json=true\n"},
           {"cargo", {"pkg", "cargo", "audit", "--json=true"}, "audit\n--json=true\n"},
           {"cargo", {"pkg", "cargo", "audit"}, "audit\n"},
       }) {
    ToolStub stub(c.program);
    auto result = run_with(stub, c.args);
    EXPECT_EQ(stub.args(), c.runs) << ::testing::PrintToString(c.args);
  }
}

TEST(PkgCli, OutputExitCodesAndPipes) {
  // A failing tool's status is kept; its one line is shorter than the summary, and printed.
  ToolStub audit("npm", "8 vulnerabilities (2 low, 3 moderate, 3 high)\n", "", 1);
  auto failed = run_with(audit, {"pkg", "npm", "audit"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "8 vulnerabilities (2 low, 3 moderate, 3 high)\n");

  // npm ci out of step with its lockfile fails; the failure is passed through with npm's status,
  // its code in the verdict line above it.
  ToolStub ci("npm", "", "npm error code EUSAGE\nnpm error Missing: gamma@3.0.0 from lock file\n", 1);
  auto refused = run_with(ci, {"pkg", "npm", "ci"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "PKG FAILED: npm error code EUSAGE\nnpm error Missing: gamma@3.0.0 from lock file\n");

  // A tool that prints nothing and exits 0 gives empty output and status 0; no summary is
  // invented.
  ToolStub silent("npm");
  auto nothing = run_with(silent, {"pkg", "npm", "outdated"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "");

  // Piped output is parsed when only the subcommand word is given; nothing runs.
  ToolStub unused("npm");
  // The stub's env replaces with_stdin's, so input is piped while the stub would still record any
  // run.
  RunOptions piped = with_stdin("added 5 packages in 3s\n");
  piped.env = unused.env();
  auto from_pipe = run_vesk({"pkg", "npm", "install"}, piped);
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.out, "added 5 packages in 3s\n");  // shorter than its summary
  EXPECT_FALSE(unused.ran());

  // With PATH pointing nowhere, status is 127, standard output stays empty and the error names the
  // program with a hint for that tool; for cargo audit the hint names the cargo-audit plugin.
  auto missing = run_vesk({"pkg", "cargo", "audit"}, with_env({{"PATH", "/nonexistent"}}));
  EXPECT_EQ(missing.status, 127);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "error: 'cargo' not found\nhint: Install cargo-audit via: cargo install cargo-audit\n");

  auto missing_npm = run_vesk({"pkg", "npm", "ls"}, with_env({{"PATH", "/nonexistent"}}));
  EXPECT_EQ(missing_npm.err, "error: 'npm' not found\nhint: Install Node.js from https://nodejs.org/\n");
}

// --show-stats is taken by vesk and never passed to pip, as the recorded arguments show. The
// statistics line goes to standard error, so standard output holds only the tool's text.
TEST(PkgCli, StatisticsLineWithShowStats) {
  ToolStub pip("pip", "Successfully installed a-1 b-2\n");
  auto result = run_with(pip, {"pkg", "pip", "install", "a", "b", "--show-stats"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Successfully installed a-1 b-2\n");  // shorter than its summary
  EXPECT_NE(result.err.find("[vesk] "), std::string::npos);
  EXPECT_EQ(pip.args(), "install\na\nb\n");
}

}  // namespace
}  // namespace vesk
