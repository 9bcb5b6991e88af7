// The command line a user can rely on: vesk's own commands refuse a flag they do not know with
// one error and status 2, take --json wherever they have a JSON form, and every example their
// help prints runs and exits as the help says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::run_vesk;
using testing::with_env;

RunOptions sandboxed(const TempDir& dir) {
  return with_env({{"HOME", dir.path().string()},
                   {"VESK_ANALYTICS_DB", (dir.path() / "analytics.db").string()},
                   {"CLAUDE_CONFIG_DIR", (dir.path() / "claude").string()}},
                  dir.path().string());
}

struct Refusal {
  std::vector<std::string> line;
  std::string err;  // the whole of standard error: one line
};

// Every refusal of a command line is one line on standard error with status 2; nothing runs.
TEST(UnknownFlags, EveryParserRefusesWithOneLineAndStatusTwo) {
  TempDir dir;
  auto flag = [](std::string_view word, std::string_view command) {
    return fmt::format("Error: unknown flag: '{}' (see 'vesk {} --help')\n", word, command);
  };
  const std::vector<Refusal> refusals = {
      {{"stats", "--bogus"}, flag("--bogus", "stats")},
      {{"stats", "--json", "--verbos"}, flag("--verbos", "stats")},
      {{"stats", "--format", "yaml"},
       "Error: invalid value 'yaml' for '--format' (possible values: json, text; see 'vesk stats --help')\n"},
      {{"agents", "--verbose"}, flag("--verbose", "agents")},
      {{"discover", "--verbose"}, flag("--verbose", "discover")},
      {{"learn", "--all"}, flag("--all", "learn")},
      {{"init", "--yes", "--glob"}, flag("--glob", "init")},
      {{"file", "--bogus", "ls"}, flag("--bogus", "file")},
      {{"test", "--bogus"}, flag("--bogus", "test")},
      {{"build", "--bogus"}, flag("--bogus", "build")},
      {{"git", "--bogus", "status"}, flag("--bogus", "git")},
      {{"lint", "--bogus"}, flag("--bogus", "lint")},
      {{"--bogus"}, "Error: unexpected argument '--bogus' found (see 'vesk --help')\n"},
      {{"a.rs", "-x"}, "Error: unexpected argument '-x' found (see 'vesk --help')\n"},
      {{"completions", "bash", "--x"}, "Error: unexpected argument: '--x' (see 'vesk completions --help')\n"},
      {{"completions", "tcsh"},
       "Error: unknown shell: 'tcsh' (supported: bash, elvish, fish, powershell, zsh) (see 'vesk completions --help')\n"},
      {{"git", "blame"},
       "Error: unknown subcommand 'blame' for 'vesk git' (available: status, diff, show, fetch, log) (see 'vesk git --help')\n"},
      {{"file", "cat"},
       "Error: unknown tool 'cat' for 'vesk file' (available: find, grep, ls, rg, tree) (see 'vesk file --help')\n"},
      {{"discover", "--agent", "gemin"},
       "Error: unknown agent: 'gemin' (supported: claude-code, codex, gemini, copilot, cursor, opencode) (see 'vesk "
       "discover --help')\n"},
      // Options that only mean something beside another one.
      {{"learn", "--dry-run"},
       "Error: --dry-run previews what --generate would write; use it with --generate (see 'vesk learn --help')\n"},
      {{"rewrite", "--agent", "codx", "git", "status"},
       "Error: unknown agent: 'codx' (supported: claude-code, codex, gemini, copilot, cursor, opencode) (see 'vesk "
       "rewrite --help')\n"},
      {{"rewrite", "--sugest", "git", "status"}, flag("--sugest", "rewrite")},
      {{"rewrite", "--agent"}, "Error: a value is required for '--agent <name>' (see 'vesk rewrite --help')\n"},
      {{"init", "--global", "--project", "--dry-run"},
       "Error: --global and --project cannot be combined (see 'vesk init --help')\n"},
  };
  for (const Refusal& refusal : refusals) {
    RunResult run = run_vesk(refusal.line, sandboxed(dir));
    const std::string line = fmt::format("{}", fmt::join(refusal.line, " "));
    EXPECT_EQ(run.status, 2) << line;
    EXPECT_EQ(run.err, refusal.err) << line;
    EXPECT_EQ(run.out, "") << line;
  }
}

// A first word that is neither a command nor a path names itself and the command it is
// nearest to; the words after it are not judged first.
TEST(UnknownWords, AMistypedCommandIsNamedWithTheNearestCommand) {
  TempDir dir;
  const std::vector<Refusal> refusals = {
      {{"stat"}, "Error: unknown command or file 'stat' (did you mean 'stats'?) (see 'vesk --help')\n"},
      {{"gti", "status"}, "Error: unknown command or file 'gti' (did you mean 'git'?) (see 'vesk --help')\n"},
      {{"--mode", "types", "hlep"}, "Error: unknown command or file 'hlep' (did you mean 'help'?) (see 'vesk --help')\n"},
      {{"nosuch.h"}, "Error: unknown command or file 'nosuch.h' (see 'vesk --help')\n"},
      {{"ls"}, "Error: unknown command or file 'ls' (see 'vesk --help')\n"},
      {{"help", "stat"}, "Error: unknown command 'stat' (did you mean 'stats'?) (see 'vesk --help')\n"},
  };
  for (const Refusal& refusal : refusals) {
    RunResult run = run_vesk(refusal.line, sandboxed(dir));
    EXPECT_EQ(run.status, 2) << refusal.line[0];
    EXPECT_EQ(run.err, refusal.err) << refusal.line[0];
    EXPECT_EQ(run.out, "") << refusal.line[0];
  }
  // A file that cannot be read is named in the error.
  testing::write_file(dir / "locked.py", "x = 1\n");
  std::filesystem::permissions(dir / "locked.py", std::filesystem::perms::none);
  RunResult locked = run_vesk({"locked.py", "--no-cache"}, sandboxed(dir));
  if (::geteuid() != 0) {
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "Error: locked.py: Permission denied\n");
  }
}

// "vesk help [COMMAND...]" is the help the command prints for "--help", and every git
// subcommand answers a help word with vesk's help, never git's.
TEST(Help, HelpWordAndHelpFlagsAgree) {
  TempDir dir;
  struct Same {
    std::vector<std::string> line;
    std::vector<std::string> as;
  };
  const std::vector<Same> pairs = {
      {{"help"}, {"--help"}},
      {{"help", "--help"}, {"--help"}},
      {{"help", "-h"}, {"--help"}},
      {{"help", "git"}, {"git", "--help"}},
      {{"help", "git", "diff"}, {"git", "diff", "--help"}},
      {{"help", "stats"}, {"stats", "--help"}},
      {{"git", "log", "--help"}, {"git", "--help"}},
      {{"git", "status", "-h"}, {"git", "--help"}},
      {{"git", "--debug", "fetch", "--help"}, {"git", "--help"}},
  };
  for (const Same& pair : pairs) {
    RunResult run = run_vesk(pair.line, sandboxed(dir));
    RunResult expected = run_vesk(pair.as, sandboxed(dir));
    EXPECT_EQ(run.status, 0) << pair.line.back() << run.err;
    EXPECT_FALSE(run.out.empty()) << pair.line.back();
    EXPECT_EQ(run.out, expected.out) << fmt::format("{}", fmt::join(pair.line, " "));
  }
}

TEST(UnknownFlags, StatsTakesJsonAsTheFormatFlagDoesAndKeepsGlobalSwitches) {
  TempDir dir;
  RunResult by_flag = run_vesk({"stats", "--json"}, sandboxed(dir));
  RunResult by_format = run_vesk({"stats", "--format=json", "--disable-analytics"}, sandboxed(dir));
  ASSERT_EQ(by_flag.status, 0) << by_flag.err;
  ASSERT_EQ(by_format.status, 0) << by_format.err;
  EXPECT_TRUE(by_flag.out.starts_with("{")) << by_flag.out;
  EXPECT_EQ(by_flag.out, by_format.out);
}

// The words of each line of the help's examples section that starts with "vesk <command>", up
// to the comment or the description after a run of two spaces.
std::vector<std::vector<std::string>> documented_examples(const std::string& help, const std::string& command) {
  std::vector<std::vector<std::string>> examples;
  std::istringstream lines(help);
  bool in_examples = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Examples:" || line == "EXAMPLES:") {
      in_examples = true;
      continue;
    }
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) in_examples = false;
    if (!in_examples || start == std::string::npos) continue;
    std::string example = line.substr(start);
    if (example != "vesk " + command && !example.starts_with("vesk " + command + " ")) continue;
    if (std::size_t cut = example.find("  "); cut != std::string::npos) example.resize(cut);
    std::istringstream words(example);
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    examples.push_back({args.begin() + 1, args.end()});
  }
  return examples;
}

TEST(HelpExamples, EachDocumentedExampleRunsAndSucceeds) {
  for (const std::string command : {"rewrite", "stats", "discover", "learn"}) {
    TempDir dir;
    RunResult help = run_vesk({command, "--help"}, sandboxed(dir));
    ASSERT_EQ(help.status, 0) << command;
    auto examples = documented_examples(help.out, command);
    EXPECT_GE(examples.size(), 2u) << command;
    for (const auto& args : examples) {
      RunResult run = run_vesk(args, sandboxed(dir));
      EXPECT_EQ(run.status, 0) << command << ": " << run.err;
      EXPECT_NE(run.out, "") << args.back();
    }
  }
}

TEST(HelpExamples, RewriteExitCodesAreTheOnesItsHelpLists) {
  TempDir dir;
  RunResult exempt = run_vesk({"rewrite", "prettier", "--check", "."}, sandboxed(dir));
  EXPECT_EQ(exempt.status, 1);  // the hook leaves it as written
  EXPECT_EQ(exempt.out, "");
  RunResult unmatched = run_vesk({"rewrite", "make", "build"}, sandboxed(dir));
  EXPECT_EQ(unmatched.status, 1);
  EXPECT_EQ(unmatched.out, "");
  RunResult help = run_vesk({"rewrite", "--help"}, sandboxed(dir));
  EXPECT_NE(help.out.find("leaves the line as written"), std::string::npos);
}

}  // namespace
}  // namespace vesk
