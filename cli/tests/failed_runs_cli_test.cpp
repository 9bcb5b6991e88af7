// Every wrapped tool, run as a stand-in that fails with words no parser knows: the run reads as
// a failure, shows the tool's words and exits with the tool's own status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "real_tools.hpp"
#include "run_vesk.hpp"

namespace vesk::testing {
namespace {

// args are vesk's words. program is the fake's name on PATH, which can differ from the tool word:
// "clippy" runs "cargo" and "golangci" runs "golangci-lint".
struct WrappedTool {
  std::string program;  // the name looked up on PATH
  std::vector<std::string> args;
};

const std::vector<WrappedTool>& wrapped_tools() {
  // A function-local static, built on first call and shared by every run of the loop below.
  static const std::vector<WrappedTool> tools = {
      {"cargo", {"test", "cargo", "-p", "x"}},
      {"go", {"test", "go", "./..."}},
      {"vitest", {"test", "vitest", "run"}},
      {"jest", {"test", "jest", "src"}},
      {"pytest", {"test", "pytest", "tests"}},
      {"cargo", {"build", "cargo", "--release"}},
      {"cargo", {"build", "clippy", "--all"}},
      {"tsc", {"build", "tsc", "-p", "."}},
      {"mypy", {"lint", "mypy", "src"}},
      {"ruff", {"lint", "ruff", "check", "."}},
      {"biome", {"lint", "biome", "check", "."}},
      {"black", {"lint", "black", "--check", "."}},
      {"gofmt", {"lint", "gofmt", "-l", "."}},
      {"dprint", {"lint", "dprint", "check"}},
      {"rustfmt", {"lint", "rustfmt", "--check", "src/lib.rs"}},
      {"eslint", {"lint", "eslint", "src"}},
      {"oxlint", {"lint", "oxlint", "src"}},
      {"golangci-lint", {"lint", "golangci", "run"}},
      {"prettier", {"lint", "prettier", "--check", "."}},
      {"npm", {"pkg", "npm", "install", "left-pad"}},
      {"npm", {"pkg", "npm", "ci", "--ignore-scripts"}},
      {"npm", {"pkg", "npm", "audit", "--omit=dev"}},
      {"npm", {"pkg", "npm", "outdated", "--long"}},
      {"npm", {"pkg", "npm", "ls", "qs"}},
      {"pnpm", {"pkg", "pnpm", "install", "left-pad"}},
      {"pnpm", {"pkg", "pnpm", "audit", "--prod"}},
      {"pnpm", {"pkg", "pnpm", "outdated", "-r"}},
      {"pip", {"pkg", "pip", "install", "left-pad"}},
      {"pip", {"pkg", "pip", "check", "-v"}},
      {"pip", {"pkg", "pip", "list", "-v"}},
      {"cargo", {"pkg", "cargo", "audit", "-q"}},
      {"aws", {"infra", "aws", "s3", "ls"}},
      {"curl", {"infra", "curl", "http://127.0.0.1:9/"}},
      {"gh", {"infra", "gh", "pr", "list"}},
      {"wget", {"infra", "wget", "-O", "-", "http://127.0.0.1:9/"}},
  };
  return tools;
}

// Words that would tell an agent the run went well.
bool reads_as_success(const std::string& out) {
  // Output reads as a success when it holds any of these words and has no "FAIL" anywhere.
  for (const char* word : {" OK", "PASS: ", "0 failed", "0 issues", "No issues", "clean", "up to date"}) {
    if (out.find(word) != std::string::npos && out.find("FAIL") == std::string::npos) return true;
  }
  return false;
}

TEST(FailedRuns, EveryWrappedToolShowsAnUnknownFailureWithItsStatus) {
  const std::string words = "frobnicator jammed: the flux capacitor melted";
  // Each tool runs twice: first with the words on standard error only, then on standard output
  // only.
  for (const auto& [out_text, err_text] : std::vector<std::pair<std::string, std::string>>{
           {"", words + "\n"}, {words + "\n", ""}}) {
    for (const WrappedTool& tool : wrapped_tools()) {
      FakePrograms fakes;
      // The fake prints out_text to standard output and err_text to standard error, then exits 3.
      // Both are single-quoted into the script, which relies on the words holding no quote.
      fakes.add(tool.program, "printf '%s' '" + out_text + "'; printf '%s' '" + err_text + "' >&2; exit 3");
      RunResult run = run_vesk(tool.args, with_env(fakes.env()));
      std::string shown = run.out + run.err;
      // The label reads args[0] to args[2], and every entry above has at least three words.
      std::string label = tool.args[0] + " " + tool.args[1] + " " + tool.args[2] +
                          (err_text.empty() ? " (stdout)" : " (stderr)");
      // Status 3 must pass through unchanged, and the tool's words must show on one stream or the
      // other.
      EXPECT_EQ(run.status, 3) << label << "\n" << shown;
      EXPECT_NE(shown.find(words), std::string::npos) << label << "\n" << shown;
      EXPECT_FALSE(reads_as_success(run.out)) << label << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace vesk::testing
