// A rewrite never changes what a command does: the original and the rewritten command run
// on two copies of one fixture must leave the same files and end with the same status.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "cmd/rewrite/line_rewrite.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = testing::slurp(entry.path());
    }
  }
  return files;
}

struct ShellRun {
  int status = -1;
  std::string err;
};

ShellRun run_in(const fs::path& dir, const std::string& command) {
  std::string path = fs::path(VESK_BINARY).parent_path().string() + ":" +
                     std::string(VESK_NODE_MODULES) + "/.bin:" + std::getenv("PATH");
  fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
  std::string line = "cd '" + dir.string() + "' && PATH='" + path +
                     "' VESK_DISABLE_ANALYTICS=1 " + command + " >/dev/null 2>'" + err.string() +
                     "' </dev/null";
  int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::slurp(err)};
}

bool tool_on_path(const std::string& tool) {
  std::string probe = "PATH='" + std::string(VESK_NODE_MODULES) + "/.bin:" + std::getenv("PATH") +
                      "' command -v " + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

class RewriteEffects : public ::testing::TestWithParam<const char*> {};

TEST_P(RewriteEffects, SameFilesAndStatus) {
  std::string original = GetParam();
  std::string tool = original.substr(0, original.find(' '));
  if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  LineRewrite rewrite = rewrite_line(original);
  if (rewrite.kind != RewriteKind::Rewritten) GTEST_SKIP() << "not rewritten";

  TempDir scratch;
  fs::path fixture = fs::path(VESK_FIXTURES_DIR) / "rewrite" / "effects";
  fs::copy(fixture, scratch / "a", fs::copy_options::recursive);
  fs::copy(fixture, scratch / "b", fs::copy_options::recursive);
  ShellRun before = run_in(scratch / "a", original);
  ShellRun after = run_in(scratch / "b", rewrite.text);
  if (after.err.find("is not available in this build") != std::string::npos) {
    GTEST_SKIP() << "the vesk command of " << rewrite.text << " is not built";
  }
  EXPECT_EQ(before.status, after.status) << rewrite.text << "\n" << after.err;
  EXPECT_EQ(files_under(scratch / "a"), files_under(scratch / "b")) << rewrite.text;
}

INSTANTIATE_TEST_SUITE_P(FileTouchingTools, RewriteEffects,
                         ::testing::Values("black --check src", "black src",
                                           "prettier --write src", "prettier -w src",
                                           "prettier --check src", "ruff format src",
                                           "ruff format --check src", "npm ci --offline",
                                           "cat src/app.py > src/copy.py",
                                           "cat src/app.py", "ls -la src",
                                           "grep -rn def src", "grep -r absent src",
                                           "find . -name '*.py'"));

}  // namespace
}  // namespace vesk
