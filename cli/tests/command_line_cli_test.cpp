// The command line a user can rely on: vesk's own commands refuse a flag they do not know with
// one error and status 2, take --json wherever they have a JSON form, and every example their
// help prints runs and exits as the help says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

TEST(UnknownFlags, EachOwnParserRefusesWithStatusTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> lines = {
      {"stats", "--bogus"},        {"stats", "--json", "--verbos"}, {"agents", "--verbose"},
      {"discover", "--verbose"},   {"learn", "--all"},              {"init", "--yes", "--glob"},
  };
  for (const auto& line : lines) {
    RunResult run = run_vesk(line, sandboxed(dir));
    EXPECT_EQ(run.status, 2) << line[0] << " " << line.back();
    EXPECT_NE(run.err.find("Error: unknown flag: '" + line.back() + "'"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << line[0];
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
