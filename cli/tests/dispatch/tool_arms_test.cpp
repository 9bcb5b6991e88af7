/*
 * Tests how vesk reads the words of its tool commands, both by calling the readers directly and by
 * running the vesk binary through run_vesk, where the exit status, standard output and standard
 * error are checked. read_arm_args splits vesk's own flags from a tool word and that tool's
 * arguments. recorded_arguments gives the words a run is recorded under. unknown_tool_lines and
 * split_git_global_flags give the error text and the git prefix scan. Most tests walk a table of
 * cases, and SCOPED_TRACE names the failing row. Where a run must be seen, FakePrograms puts shell
 * scripts on PATH in place of the real tools.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "cmd/dispatch/arm_frame.hpp"
#include "cmd/dispatch/git_global_flags.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using Words = std::vector<std::string>;

// One row for read_arm_args: the input words and the JsonFlag mode. It says whether the result
// must be a usage request. Otherwise it gives the expected tool word, the tool's arguments, and
// whether show_stats and json were set in the returned flags.
struct ArmCase {
  Words args;
  JsonFlag json;
  bool usage;
  std::string word;  // when not usage
  Words tool_args;
  bool show_stats;
  bool json_set;
};

// Every row is read under the command word "test" with true as the last argument. "--show-stats"
// is taken out even after the tool word; for example, rg's row keeps "--json" for rg but still
// sets show_stats. With KeptForTool, a lone "--json" becomes the tool word itself. A joined
// "--json=1" is never vesk's flag.
TEST(ToolArms, UsageFlagRemovalAndToolWord) {
  const std::vector<ArmCase> cases = {
      {{}, JsonFlag::Removed, true, "", {}, false, false},
      {{"--json"}, JsonFlag::Removed, true, "", {}, false, false},
      {{"--show-stats", "--json"}, JsonFlag::Removed, true, "", {}, false, false},
      {{"-h", "grep"}, JsonFlag::Removed, true, "", {}, false, false},
      {{"--json", "--help", "grep"}, JsonFlag::Removed, true, "", {}, false, false},
      // After the tool word a help flag is the tool's own (grep's "no file names").
      {{"grep", "-h", "-n", "needle", "lib"}, JsonFlag::Removed, false, "grep",
       {"-h", "-n", "needle", "lib"}, false, false},
      {{"ls", "-l", "-h"}, JsonFlag::Removed, false, "ls", {"-l", "-h"}, false, false},
      // After the tool word "--json" is left for the tool's entry to claim; before it, and
      // after a "--" that ends vesk's words, it is vesk's.
      {{"rg", "--json", "foo", "--show-stats"}, JsonFlag::Removed, false, "rg", {"--json", "foo"}, true, false},
      {{"--json", "npm", "install"}, JsonFlag::Removed, false, "npm", {"install"}, false, true},
      {{"--json", "--", "curl", "-s"}, JsonFlag::Removed, false, "curl", {"-s"}, false, true},
      // test and build leave "--json" to the tool.
      {{"cargo", "--json"}, JsonFlag::KeptForTool, false, "cargo", {"--json"}, false, false},
      {{"--json"}, JsonFlag::KeptForTool, false, "--json", {}, false, false},
      {{"pytest", "--help"}, JsonFlag::KeptForTool, false, "pytest", {"--help"}, false, false},
      {{"--json=1", "x"}, JsonFlag::Removed, false, "--json=1", {"x"}, false, false},
  };
  for (const ArmCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto step = read_arm_args("test", c.args, c.json, true);
    // A usage result ends the row. The assert comes first because std::get would throw
    // bad_variant_access if step held ArmUsage.
    ASSERT_EQ(std::holds_alternative<ArmUsage>(step), c.usage);
    if (c.usage) continue;
    const ArmTool& tool = std::get<ArmTool>(step);
    EXPECT_EQ(tool.word, c.word);
    EXPECT_EQ(tool.args, c.tool_args);
    EXPECT_EQ(tool.flags.show_stats, c.show_stats);
    EXPECT_EQ(tool.flags.json, c.json_set);
    // No row turns analytics off, so every ArmTool must report it enabled.
    EXPECT_TRUE(tool.flags.analytics_enabled);
  }
}

// A run is recorded as the tool it ran: "--run" before the tool word and a launcher are
// left out, so "npx jest" counts with "jest"; other words, and other commands, stay.
TEST(ToolArms, RecordedArgumentsReadAsTheTool) {
  // command is vesk's subcommand word; args are the words after it; recorded is what
  // recorded_arguments must return for them.
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> recorded;
  };
  // "python3 -m pytest" records as "pytest" and "pip3" as "pip". "--show-stats" before "--run"
  // stays in the record. "npx tsc" under test, and every word under file and rewrite, are kept as
  // written.
  const std::vector<Case> cases = {
      {"test", {"--run", "cargo", "--lib"}, {"cargo", "--lib"}},
      {"test", {"--run", "npx", "jest", "--ci"}, {"jest", "--ci"}},
      {"test", {"--show-stats", "--run", "python3", "-m", "pytest", "-q"}, {"--show-stats", "pytest", "-q"}},
      {"lint", {"--run", "python", "-m", "mypy", "src"}, {"mypy", "src"}},
      {"pkg", {"--run", "pip3", "install", "x"}, {"pip", "install", "x"}},
      {"test", {"--run", "npx", "tsc"}, {"npx", "tsc"}},  // not a launcher form of test
      {"file", {"rg", "--run", "x"}, {"rg", "--run", "x"}},
      {"rewrite", {"--run", "npx", "jest"}, {"--run", "npx", "jest"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recorded_arguments(c.command, c.args), c.recorded) << c.command;
  }
}

TEST(ToolArms, UnknownToolWordIsSanitisedAndCut) {
  constexpr std::array<std::string_view, 5> file_tools = {"find", "grep", "ls", "rg", "tree"};
  EXPECT_EQ(unknown_tool_lines("file", "tool", "Find", file_tools),
            "Error: unknown tool 'Find' for 'vesk file' (available: find, grep, ls, rg, tree) (see 'vesk file "
            "--help')\n");
  constexpr std::array<std::string_view, 2> runners = {"cargo", "go"};
  // The shown word is capped at 64 characters of escaped text. The line feed becomes the two
  // characters "\n", so a, \n, b and é take 5 and leave 59 for the z's before "..." is added.
  std::string long_word = "a\nb\xC3\xA9" + std::string(100, 'z');
  EXPECT_EQ(unknown_tool_lines("test", "runner", long_word, runners),
            "Error: unknown runner 'a\\nb\xC3\xA9" + std::string(59, 'z') + "..." +
                "' for 'vesk test' (available: cargo, go) (see 'vesk test --help')\n");
  // A word starting with "--" is reported as an unknown flag, with no list of tools.
  EXPECT_EQ(unknown_tool_lines("file", "tool", "--bogus", file_tools),
            "Error: unknown flag: '--bogus' (see 'vesk file --help')\n");
}

TEST(ToolArms, UnknownToolWordIsAUsageError) {
  // "--json" before the tool word is vesk's and is removed, so the error names yarn. Usage errors
  // exit 2 and print nothing on standard output.
  auto run = testing::run_vesk({"pkg", "--json", "yarn", "add"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: unknown tool 'yarn' for 'vesk pkg' (available: npm, pnpm, pip, cargo) (see 'vesk pkg --help')\n");
}

TEST(ToolArms, BuildArmErrorValues) {
  struct Case {
    Words args;
    std::string message;
  };
  // The DEL byte is shown escaped as \x7f. Build leaves "--json" to the tool, so it is read where
  // the tool word goes and is reported as a flag.
  for (const Case& c : {Case{{"build", "make\x7f", "all"},
                             "unknown tool 'make\\x7f' for 'vesk build' (available: cargo, clippy, tsc) (see 'vesk build "
                             "--help')"},
                        Case{{"build", "--json", "cargo"},
                             "unknown flag: '--json' (see 'vesk build --help')"}}) {
    auto run = testing::run_vesk(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + c.message + "\n");
  }

  // Help given after "--show-stats" still prints build's help and exits 0.
  auto help = testing::run_vesk({"build", "--show-stats", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk build\n\n  Execute build tools")) << help.out;
}

// subcommand is nullopt when the words run out before a non-flag word. rest holds what follows the
// subcommand.
struct GitScanCase {
  Words args;
  Words global_flags;
  std::optional<std::string> subcommand;
  Words rest;
};

// "-C", "-c", "--git-dir" and "--work-tree" take the next word as their value, even "-x" or an
// empty word. "-Cdir" and "-C=dir" are not read as joined forms, so they become the subcommand.
// "-c=" and "--git-dir=" are accepted joined. Nothing after the subcommand is scanned, so "fetch
// -C x" keeps "-C x" as arguments.
TEST(ToolArms, GitGlobalFlagScan) {
  const std::vector<GitScanCase> cases = {
      {{"-C", "/repo", "--no-pager", "log", "-n", "5"}, {"-C", "/repo", "--no-pager"}, "log",
       {"-n", "5"}},
      {{"-C"}, {"-C"}, std::nullopt, {}},
      {{"-C", "-x", "status"}, {"-C", "-x"}, "status", {}},
      {{"-C", "", "status"}, {"-C", ""}, "status", {}},
      {{"-c", "a=b", "-c=core.pager=cat", "--git-dir=.g", "--work-tree", "w", "diff"},
       {"-c", "a=b", "-c=core.pager=cat", "--git-dir=.g", "--work-tree", "w"}, "diff", {}},
      {{"--bare", "--no-optional-locks", "--no-replace-objects", "fetch", "-C", "x"},
       {"--bare", "--no-optional-locks", "--no-replace-objects"}, "fetch", {"-C", "x"}},
      {{"-Cdir", "status"}, {}, "-Cdir", {"status"}},
      {{"-C=dir", "status"}, {}, "-C=dir", {"status"}},
      {{"--json", "status"}, {}, "--json", {"status"}},
      {{"--git-dir"}, {"--git-dir"}, std::nullopt, {}},
  };
  for (const GitScanCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    GitCommandLine line = split_git_global_flags(c.args);
    EXPECT_EQ(line.global_flags, c.global_flags);
    EXPECT_EQ(line.subcommand, c.subcommand);
    EXPECT_EQ(line.args, c.rest);
  }
}

TEST(ToolArms, GitArmUsageAndUnknownSubcommand) {
  // A bare "git" prints its usage and exits 0. The rows below must print exactly the same text.
  auto usage = testing::run_vesk({"git"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_TRUE(usage.out.starts_with("vesk git <status|diff|fetch|log|show> [args...]\n"));
  // The count is of line feeds, so adding or removing a line of the usage text changes it.
  EXPECT_EQ(std::count(usage.out.begin(), usage.out.end(), '\n'), 33);
  // A help flag anywhere, global flags with no subcommand, or "--show-stats" alone all fall back
  // to the usage.
  for (const Words& args : {Words{"git", "-h", "status"}, Words{"git", "--help"},
                            Words{"git", "-C", "repo"}, Words{"git", "--show-stats"}}) {
    auto run = testing::run_vesk(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, usage.out);
  }
  auto late_help = testing::run_vesk({"git", "--show-stats", "-h"});
  EXPECT_EQ(late_help.status, 0);
  EXPECT_EQ(late_help.out, usage.out);
  const std::string subcommand_tail =
      "' for 'vesk git' (available: status, diff, show, fetch, log) (see 'vesk git --help')\n";
  const std::string flag_tail = "' (see 'vesk git --help')\n";
  struct Unknown {
    Words args;
    std::string err;
  };
  // The 70 q's are cut to 64 before the tab is reached, so no escaped tab shows.
  for (const Unknown& c :
       {Unknown{{"stash", "list"}, "Error: unknown subcommand 'stash" + subcommand_tail},
        Unknown{{"--json", "status"}, "Error: unknown flag: '--json" + flag_tail},
        Unknown{{"-Cdir", "status"}, "Error: unknown flag: '-Cdir" + flag_tail},
        Unknown{{std::string(70, 'q') + "\t"},
                "Error: unknown subcommand '" + std::string(64, 'q') + "..." + subcommand_tail}}) {
    // Each row's words follow "git" on the command line.
    Words args = {"git"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = testing::run_vesk(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// "--run" before the tool word runs the tool whatever standard input holds, and the tool, not
// vesk, reads it; without it a report piped to a bare tool word is read as before.
TEST(ToolArms, RunSwitchRunsTheToolAndLeavesStandardInputToIt) {
  testing::FakePrograms fakes;
  // Each fake prints its own name ($0) and then copies standard input with cat. The output shows
  // both that the tool ran and what it read.
  for (const char* name : {"cargo", "pytest", "eslint", "npm", "ls", "curl", "tsc"}) {
    fakes.add(name, std::string("printf 'ran %s, read: ' \"$0\"; cat"));
  }
  // "lint" has "--debug" before "--run", and "pkg" passes "install" on to npm.
  const std::vector<Words> lines = {
      {"test", "--run", "cargo"},       {"test", "--run", "pytest"},
      {"lint", "--debug", "--run", "eslint"}, {"pkg", "--run", "npm", "install"},
      {"file", "--run", "ls"},          {"infra", "--run", "curl"},
      {"build", "--run", "tsc"},
  };
  for (const Words& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    testing::RunOptions options = testing::with_env(fakes.env());
    options.stdin_text = "FAILED report text\n";
    auto run = testing::run_vesk(line, options);
    EXPECT_NE(run.out.find("ran "), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("read: FAILED report text"), std::string::npos) << run.out << run.err;
  }
  // A person's pipe into a bare tool word stays a report; "--run" after the tool word is the
  // tool's own argument.
  testing::RunOptions options = testing::with_env(fakes.env());
  options.stdin_text = "test result: ok. 3 passed; 0 failed; 0 ignored\n";
  // Without "--run", the piped text to a bare cargo is read as cargo's report, and the fake never
  // runs.
  EXPECT_EQ(testing::run_vesk({"test", "cargo"}, options).out.find("ran "), std::string::npos);
  // "--run" after the tool word goes to cargo as its argument, and with no piped report cargo
  // runs.
  auto tool_word = testing::run_vesk({"test", "cargo", "--run"}, testing::with_env(fakes.env()));
  EXPECT_NE(tool_word.out.find("ran "), std::string::npos) << tool_word.out << tool_word.err;
}

}  // namespace
// "--run" with nothing after it to run ("vesk test --run \"$R\"" with an empty R) is a usage
// error, never a help that exits 0; every bare word prints its usage alike.
TEST(ToolArms, RunSwitchWithoutAToolIsAUsageError) {
  // Each command word, git included, is tried both with "--run" alone and with "--run" followed
  // only by "--show-stats". Both must be usage errors with exit status 2.
  for (const char* word : {"test", "lint", "build", "file", "infra", "pkg", "git"}) {
    for (const Words& args : {Words{word, "--run"}, Words{word, "--run", "--show-stats"}}) {
      auto run = testing::run_vesk(args);
      EXPECT_EQ(run.status, 2) << word << run.out;
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("'--run' needs a tool after it"), std::string::npos) << run.err;
    }
    auto bare = testing::run_vesk({word});
    EXPECT_EQ(bare.status, 0) << word << bare.err;
    EXPECT_TRUE(bare.out.starts_with("vesk ")) << bare.out;
    // A help flag after "--run" still exits 0.
    EXPECT_EQ(testing::run_vesk({word, "--run", "--help"}).status, 0) << word;
  }
}

}  // namespace vesk
