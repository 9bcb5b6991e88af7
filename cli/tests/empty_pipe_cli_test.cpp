// A pipe that closes without a byte, as the one tool-command rule reads it: the empty report of
// a tool that needs arguments (a pattern, a URL, a path) is that tool's report of nothing, with
// the status it means, and the tool never runs bare; a tool whose own run answers the same
// question runs, and its output says that the report came from vesk's run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vesk.hpp"
#include "tool_stub.hpp"

namespace vesk::testing {
namespace {

constexpr std::string_view RAN_ITSELF = "standard input brought no report, so vesk ran";

// vesk's words run behind ": |", a pipe that closes at once.
RunResult run_after_empty_pipe(const std::vector<std::string>& words, const ToolStub& stub) {
  std::string line = ": | \"$0\"";
  for (std::size_t i = 0; i < words.size(); ++i) line += " \"$" + std::to_string(i + 1) + "\"";
  std::vector<std::string> args{"-c", line, VESK_BINARY};
  args.insert(args.end(), words.begin(), words.end());
  RunOptions options = with_env(stub.env());
  options.program = "/bin/sh";
  return run_vesk(args, options);
}

TEST(EmptyPipe, ReportOfNothingOrTheToolsOwnRun) {
  struct Case {
    std::vector<std::string> words;
    std::string program;
    bool runs;
    int status;
  };
  const std::vector<Case> cases = {
      {{"file", "rg"}, "rg", false, 1},          // no match
      {{"file", "grep"}, "grep", false, 1},      // no match
      {{"file", "find"}, "find", false, 0},      // nothing found
      {{"file", "ls"}, "ls", false, 0},          // an empty directory
      {{"infra", "curl"}, "curl", false, 1},     // nothing fetched
      {{"infra", "wget"}, "wget", false, 1},     // nothing fetched
      {{"pkg", "npm", "install"}, "npm", false, 0},  // never installed a second time
      {{"pkg", "pip", "install"}, "pip", false, 0},
      {{"pkg", "npm", "ls"}, "npm", true, 0},
      {{"test", "pytest"}, "pytest", true, 0},
      {{"test", "go"}, "go", true, 0},
      {{"test", "cargo"}, "cargo", true, 0},
      {{"lint", "eslint"}, "eslint", true, 0},
      {{"build", "tsc"}, "tsc", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    ToolStub stub(c.program, "", "", 0);
    RunResult run = run_after_empty_pipe(c.words, stub);
    EXPECT_EQ(stub.ran(), c.runs) << run.out << run.err;
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    bool said = run.out.find(RAN_ITSELF) != std::string::npos;
    EXPECT_EQ(said, c.runs) << run.out;
  }
}

// pytest killed before it printed a byte: the suite's second run is vesk's, and says so.
TEST(EmptyPipe, RunnersRunNamesItself) {
  ToolStub stub("pytest", "============================== 1 passed in 0.01s ===============================\n", "", 0);
  RunResult run = run_after_empty_pipe({"test", "pytest"}, stub);
  EXPECT_TRUE(stub.ran());
  EXPECT_NE(run.out.find("standard input brought no report, so vesk ran pytest itself\n"), std::string::npos) << run.out;
  // Standard input from an empty file, as an agent's /dev/null: the tool runs, nothing is said.
  ToolStub quiet("pytest", "============================== 1 passed in 0.01s ===============================\n", "", 0);
  RunResult plain = run_vesk({"test", "pytest"}, with_env(quiet.env()));
  EXPECT_TRUE(quiet.ran());
  EXPECT_EQ(plain.out.find(RAN_ITSELF), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace vesk::testing
