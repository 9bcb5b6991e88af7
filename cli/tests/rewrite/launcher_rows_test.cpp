// A launcher row ("npx jest", "python3 -m pytest", "pip3 check") rewritten runs the program
// the launcher runs, with the real tools: an impostor of the tool's name stands first on PATH,
// and the rewritten line must neither run it nor exit with its status. npx finds the
// project's own node_modules/.bin, "-m" the interpreter's module.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/rewrite/line_rewrite.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using testing::single_quoted;

constexpr std::string_view IMPOSTOR_MARK = "impostor ran";

struct LineRun {
  int status = -1;
  std::string out;
};

class LauncherWorld {
 public:
  LauncherWorld() {
    fs::create_directories(impostors());
    for (const char* tool : {"jest", "vitest", "tsc", "pytest", "mypy", "pip"}) {
      fs::path file = impostors() / tool;
      testing::write_file(file, "#!/bin/sh\necho '" + std::string(IMPOSTOR_MARK) + "'\nexit 42\n");
      fs::permissions(file, fs::perms::owner_all);
    }
  }

  // The fixture project copied where npx walks up to this checkout's node_modules only
  // through the link beside it.
  fs::path project(const std::string& fixture) {
    fs::path copy = dir_.path() / ("project" + std::to_string(++projects_));
    fs::create_directories(copy);
    fs::copy(testing::tool_fixture(fixture), copy, fs::copy_options::recursive);
    fs::create_directory_symlink(VESK_NODE_MODULES, copy / "node_modules");
    return copy;
  }

  LineRun run(const std::string& line, const fs::path& folder) const {
    std::string path = impostors().string() + ":" + fs::path(VESK_BINARY).parent_path().string() +
                       ":/usr/bin:/bin";
    fs::path out = dir_.path() / "out";
    std::string command = "cd " + single_quoted(folder.string()) + " && env PATH=" +
                          single_quoted(path) + " HOME=" + single_quoted(dir_.path().string()) +
                          " npm_config_cache=" + single_quoted(testing::tool_cache("npm")) +
                          " VESK_DISABLE_ANALYTICS=1 bash -c " + single_quoted(line) +
                          " </dev/null >" + single_quoted(out.string()) + " 2>&1";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::slurp(out)};
  }

 private:
  fs::path impostors() const { return dir_.path() / "impostors"; }
  testing::TempDir dir_;
  int projects_ = 0;
};

struct Case {
  std::string line;
  std::string fixture;  // a project under tests/fixtures/tools
  std::string fact;     // what the tool's own run shows, in the rewritten output too
  std::string file = {};  // a file written into the copy first, with `text`
  std::string text = {};
};

TEST(LauncherRows, RunTheLaunchersProgramNotTheOneFirstOnPath) {
  LauncherWorld world;
  const std::vector<Case> cases = {
      {"npx jest --ci", "jest/project", "FAIL"},
      {"npx tsc -p . --noEmit", "tsc/project", "error TS2322"},
      {"python3 -m pytest -p no:cacheprovider", "pytest/project", "test_sample.py"},
      {"python3 -m mypy typed.py", "pytest/project", "typed.py:1", "typed.py", "x: int = 'a'\n"},
      {"pip3 check", "pytest/project", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LineRewrite rewrite = rewrite_line(c.line);
    ASSERT_EQ(rewrite.kind, RewriteKind::Rewritten);
    fs::path folder = world.project(c.fixture);
    if (!c.file.empty()) testing::write_file(folder / c.file, c.text);
    LineRun before = world.run(c.line, folder);
    LineRun after = world.run(rewrite.text, folder);
    ASSERT_EQ(before.out.find(IMPOSTOR_MARK), std::string::npos)
        << "the launcher ran the impostor: " << before.out;
    EXPECT_EQ(after.out.find(IMPOSTOR_MARK), std::string::npos) << after.out;
    EXPECT_EQ(after.status, before.status) << before.out << "\n---\n" << after.out;
    EXPECT_NE(after.status, 127) << after.out;
    EXPECT_NE(before.out.find(c.fact), std::string::npos) << before.out;
    EXPECT_NE(after.out.find(c.fact), std::string::npos) << after.out;
  }
}

}  // namespace
}  // namespace vesk
