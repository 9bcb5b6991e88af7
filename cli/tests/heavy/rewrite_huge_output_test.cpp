// A tool that writes 100 MB and then does more work (here: creates a file) is never cut short
// by a rewrite: written and rewritten, the file exists and the status is the tool's, on
// standard output and on standard error alike. The rewrite is the one `vesk rewrite` prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using testing::single_quoted;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes the status of std::system: the exit code when the shell exited, otherwise -1, which
// matches no expected status below.
int shell(const std::string& line) {
  int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// One tool call: program is the fake tool written into bin, to_stderr sends its output to standard
// error, and status is the code it exits with.
struct Case {
  std::string line;
  std::string program;
  bool to_stderr;
  int status;
};

TEST(RewriteHugeOutput, ToolRunsToItsEndAndKeepsItsStatus) {
  testing::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  const std::vector<Case> cases = {
      {"pytest -x", "pytest", false, 0},     {"cargo build", "cargo", true, 0},
      {"npm install", "npm", false, 3},      {"git status", "git", false, 0},
      {"rg foo", "rg", false, 0},
  };
  for (const Case& c : cases) {
    // The fake writes exactly 100,000,000 bytes through head, then makes an empty done-<program>
    // file in its working directory, so that file exists only if the script ran past its output.
    std::ofstream(bin / c.program)
        << "#!/bin/sh\n/usr/bin/yes 'a line of tool output, 40 bytes long...' | /usr/bin/head -c "
           "100000000"
        << (c.to_stderr ? " >&2" : "") << "\n: > done-" << c.program << "\nexit " << c.status
        << "\n";
    fs::permissions(bin / c.program, fs::perms::owner_all);
  }
  // The fakes come first so they stand in for the real tools, then the built binary's directory so
  // a rewritten line finds vesk by name; the scripts and the runner call yes, head, timeout and
  // bash by full path.
  const std::string path = bin.string() + ":" + fs::path(VESK_BINARY).parent_path().string();
  const fs::path work = dir.path() / "work";
  fs::create_directories(work);

  int run = 0;
  int same = 0;
  for (const Case& c : cases) {
    const fs::path rewritten_file = dir.path() / "rewritten";
    ASSERT_EQ(shell(single_quoted(VESK_BINARY) + " rewrite " + single_quoted(c.line) + " >" +
                    single_quoted(rewritten_file.string())),
              0)
        << c.line;
    std::string rewritten = slurp(rewritten_file);
    if (rewritten.ends_with('\n')) rewritten.pop_back();
    int statuses[2] = {-1, -1};
    bool done[2] = {false, false};
    std::string notice;
    for (int side = 0; side < 2; ++side) {
      const std::string& line = side == 0 ? c.line : rewritten;
      // The marker is removed before each side so done reflects only that run.
      fs::remove(work / ("done-" + c.program));
      statuses[side] =
          shell("cd " + single_quoted(work.string()) + " && PATH=" + single_quoted(path) +
                " VESK_DISABLE_ANALYTICS=1 HOME=" + single_quoted(dir.path().string()) +
                " /usr/bin/timeout 600 /bin/bash -c " + single_quoted(line) + " >/dev/null 2>" +
                single_quoted((dir.path() / "err").string()) + " </dev/null");
      done[side] = fs::exists(work / ("done-" + c.program));
      // Standard error is read only after the rewritten side, whose notice must say the output was
      // read and not kept.
      if (side == 1) notice = slurp(dir.path() / "err");
    }
    ++run;
    // A case counts as the same when both sides agree on status and marker; this only feeds the
    // printed summary.
    same += statuses[0] == statuses[1] && done[0] == done[1] ? 1 : 0;
    EXPECT_EQ(statuses[0], c.status) << c.line;
    EXPECT_EQ(statuses[1], c.status) << rewritten;
    EXPECT_TRUE(done[1]) << rewritten << " cut the tool short";
    EXPECT_NE(notice.find("were read and not kept"), std::string::npos) << rewritten << "\n"
                                                                        << notice.substr(0, 400);
  }
  std::printf("a tool writing 100 MB, then a file: %d cases run, %d behave as the original\n", run,
              same);
}

}  // namespace
}  // namespace vesk
