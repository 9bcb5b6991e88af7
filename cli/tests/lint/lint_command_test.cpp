// `vesk lint` as a program: usage, unknown words, the tool's arguments, exit codes, piped
// output and the recorded command line. Stand-in linters print the arguments they receive.
#include <gtest/gtest.h>

#include "fake_tools.hpp"
#include "run_vesk.hpp"
#include "sqlite3_cli.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::with_fake_tools;

// Each list ends in usage on stdout with status 0: "--help" or "-h" anywhere, even after "ruff
// check", and "lint" with only its own options and no linter name.
TEST(LintCommand, UsageForHelpAnywhereOrNoLinter) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"lint"}, {"lint", "--json"}, {"lint", "--show-stats", "--json"},
           {"lint", "mypy", "--help"}, {"lint", "-h", "ruff"}, {"lint", "ruff", "check", "--help"}}) {
    auto run = run_vesk(args, with_fake_tools());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("vesk lint <linter> [args...]\n\n")) << run.out;
    EXPECT_NE(run.out.find("  vesk lint rustfmt src/main.rs  Run rustfmt --check\n"),
              std::string::npos);
    // The fake tools print a line beginning "ARGV", so its absence shows no linter was started.
    EXPECT_EQ(run.out.find("ARGV"), std::string::npos);
  }
}

TEST(LintCommand, UnknownLinterIsNamedSafely) {
  // Linter names are matched case-sensitively: "Mypy" is rejected though mypy is listed, with
  // status 2 and nothing on stdout.
  auto run = run_vesk({"lint", "Mypy"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: unknown linter 'Mypy' for 'vesk lint' (available: biome, black, dprint, eslint, "
            "gofmt, golangci, mypy, oxlint, prettier, ruff, rustfmt) (see 'vesk lint --help')\n");
  // Of the 72-character name the error keeps "a", the control byte written as \x01 and 59 of the
  // 70 b's, then "..."; the raw byte never reaches stderr.
  auto odd = run_vesk({"lint", "a\x01" + std::string(70, 'b')});
  EXPECT_NE(odd.err.find("'a\\x01" + std::string(59, 'b') + "...'"), std::string::npos) << odd.err;
  EXPECT_EQ(odd.err.find('\x01'), std::string::npos);
}

struct ArgvCase {
  std::vector<std::string> args;  // after "lint"
  std::string received;           // what the stand-in printed
  // Extra environment variables handed to the fake tools for this case only.
  std::vector<std::pair<std::string, std::string>> env = {};
};

// A report flag is added only when the user gave neither it nor an equivalent. It goes after the
// subcommand word (ruff check), at the end for oxlint, and never for ruff format or biome format.
// With FAKE_REFUSE set, mypy gets only "src". With FAKE_GOLANGCI 1.55.2 it gets "--out-format
// json" instead of "--output.json.path stdout". "-fjson" is not read as eslint's -f, and
// prettier's "-w" becomes a leading "--write".
TEST(LintCommand, EachLinterReceivesItsFlagsOnce) {
  const ArgvCase cases[] = {
      {{"mypy"}, "|--output|json"},
      {{"mypy", "--output=text", "src"}, "|--output=text|src"},
      {{"mypy", "src"}, "|src", {{"FAKE_REFUSE", "1"}}},
      {{"ruff"}, "|check|--output-format|json"},
      {{"ruff", "--fix", "src"}, "|check|--output-format|json|--fix|src"},
      {{"ruff", "check", "check", "a.py"}, "|check|--output-format|json|check|a.py"},
      {{"ruff", "check", "--config"}, "|check|--output-format|json|--config"},
      {{"ruff", "check", "--output-format=concise"}, "|check|--output-format=concise"},
      {{"ruff", "check", "--", "-x.py"}, "|check|--output-format|json|--|-x.py"},
      {{"ruff", "format", "format", "x.py"}, "|format|format|x.py"},
      {{"black"}, "|--check"},
      {{"black", "--diff", "src/"}, "|--diff|src/"},
      {{"black", "-q", "src/"}, "|-q|src/"},
      {{"gofmt"}, "|-l"},
      {{"gofmt", "-s", "."}, "|-l|-s|."},
      {{"gofmt", "-d", "x.go", "."}, "|-d|x.go|."},
      {{"rustfmt"}, "|--check"},
      {{"rustfmt", "--edition", "2021", "a.rs"}, "|--check|--edition|2021|a.rs"},
      {{"rustfmt", "-c", "a.rs"}, "|-c|a.rs"},
      {{"golangci"}, "|run|--output.json.path|stdout"},
      {{"golangci", "./...", "run"}, "|run|--out-format|json|./...|run", {{"FAKE_GOLANGCI", "1.55.2"}}},
      {{"golangci", "run", "--out-format=line-number"}, "|run|--out-format=line-number"},
      {{"golangci", "run", "--output.text.path=stdout"}, "|run|--output.text.path=stdout"},
      {{"eslint"}, "|--format|json"},
      {{"eslint", "-fjson", "x"}, "|--format|json|-fjson|x"},
      {{"eslint", "-f", "compact"}, "|-f|compact"},
      {{"oxlint", "src/"}, "|src/|--format=json"},
      {{"oxlint", "-f", "json"}, "|--format=json|-f|json"},
      {{"oxlint", "--format", "github"}, "|--format|github"},
      {{"biome"}, "|check"},
      {{"biome", "."}, "|check|."},
      {{"biome", "check", "--reporter=summary"}, "|check|--reporter=summary"},
      {{"biome", "check", "check", "x"}, "|check|check|x"},
      {{"biome", "format", "format", "x"}, "|format|format|x"},
      {{"prettier"}, "|--check"},
      {{"prettier", "-l", "."}, "|-l|."},
      {{"prettier", "src/", "-w"}, "|--write|src/"},
      {{"prettier", "--write=true", "src/"}, "|--write=true|src/"},
      {{"dprint"}, "|check|--list-different"},
      {{"dprint", "--list-different", "src"}, "|check|--list-different|src"},
      {{"dprint", "check", "src", "--", "x"}, "|check|--list-different|src|--|x"},
      {{"dprint", "check", "--config"}, "|check|--list-different|--config"},
      {{"dprint", "fmt", "fmt", "a"}, "|fmt|fmt|a"},
  };
  for (const ArgvCase& c : cases) {
    std::vector<std::string> args = {"lint"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = run_vesk(args, with_fake_tools(c.env));
    EXPECT_EQ(run.out, "ARGV:" + c.received + "\n") << c.args[0] << " " << run.err;
    EXPECT_EQ(run.status, 0);
  }
}

// When no reader understands the text of a failed run, it is printed under a line naming the
// status, and the tool's status becomes vesk's.
TEST(LintCommand, ExitCodeIsTheToolsWhateverTheTier) {
  auto failed = run_vesk({"lint", "black", "--check", "."}, with_fake_tools({{"FAKE_EXIT", "3"}}));
  EXPECT_EQ(failed.status, 3);
  // Text no reader knows, of a run that failed: the tool's text under a line that says so.
  EXPECT_EQ(failed.out, "LINT FAILED: black exited with status 3\nARGV:|--check|.\n");
  auto killed = run_vesk({"lint", "gofmt", "."}, with_fake_tools({{"FAKE_SIGNAL", "1"}}));
  EXPECT_EQ(killed.status, 137);  // SIGKILL, as the shell reports it
  auto rustfmt_format = run_vesk({"lint", "rustfmt", "-f", "a.rs"}, with_fake_tools());
  EXPECT_EQ(rustfmt_format.out, "ARGV:|-f|a.rs\n");  // shorter than "0 files formatted"
  EXPECT_EQ(rustfmt_format.status, 0);
}

TEST(LintCommand, MissingToolIsNamedWithItsInstallHint) {
  // With no usable PATH, golangci is looked up as "golangci-lint" and status 127 is returned.
  auto run = run_vesk({"lint", "golangci", "run"}, testing::with_env({{"PATH", "/nonexistent"}}));
  EXPECT_EQ(run.status, 127);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error: 'golangci-lint' not found\n"
            "hint: Install golangci-lint: https://golangci-lint.run/welcome/install/\n");
}

// A piped report exits as the tool would have: mypy fails on errors, "gofmt -l" lists files
// and succeeds.
TEST(LintCommand, PipedOutputIsParsedAndExitsAsTheToolWould) {
  // With stdin supplied, no tool is run: the piped mypy text is parsed, and its five errors give
  // status 1.
  auto piped = run_vesk({"lint", "mypy"}, testing::with_stdin("a.py:3: error: Bad thing  [arg-type]\n"
                                                               "a.py:5: error: Bad thing  [arg-type]\n"
                                                               "a.py:8: error: Bad thing  [arg-type]\n"
                                                               "a.py:13: error: Bad thing  [arg-type]\n"
                                                               "a.py:21: error: Bad thing  [arg-type]\n"));
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "LINT FAILED: mypy: 5 errors\n  [arg-type] (5 errors): Bad thing\n    a.py:3\n"
                       "    a.py:5\n    a.py:8\n    a.py:13\n    a.py:21\n");

  auto json = run_vesk({"lint", "--json", "gofmt"}, testing::with_stdin("a.go\n"));
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            R"({"tool":"gofmt","errors":0,"warnings":1,"groups":[{"rule":"formatting","count":1,)"
            R"("severity":"Warning","locations":["a.go:0"],"messages":["file is not gofmt-formatted"]}],)"
            R"("rendered":"LINT: 0 errors, 1 warnings | gofmt\n  formatting (1 warning):\n    a.go file is not gofmt-formatted"})"
            "\n");
}

// The row names the command the user ran, not the report options vesk gave the tool.
TEST(LintCommand, RecordsTheCommandLineTheUserRan) {
  // VESK_DISABLE_ANALYTICS=0 and a temporary VESK_ANALYTICS_DB make the run write its row to a
  // fresh database. The fake mypy's ARGV text is not mypy output, so the tier recorded is
  // passthrough.
  testing::TempDir store;
  std::string db = (store / "analytics.db").string();
  auto run = run_vesk({"lint", "mypy", "src/"},
                      with_fake_tools({{"VESK_DISABLE_ANALYTICS", "0"}, {"VESK_ANALYTICS_DB", db}}));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(testing::sqlite3_cli(db, "SELECT original_cmd, command_type, parse_tier FROM token_savings"),
            "vesk lint mypy src/|lint|passthrough\n");
}

}  // namespace
}  // namespace vesk
