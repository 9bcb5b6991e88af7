// Where vesk finds a repository's folders without starting git, and where it leaves the
// question to git.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "cmd/git/git_dir.hpp"
#include "git_sandbox.hpp"
#include "run_vesk.hpp"
#include "temp_tree.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(PlainWorkTreeTop, OnlyWhereGitWouldFindTheSameFolder) {
  testing::GitSandbox box;
  fs::path repo = box.init("r");
  fs::create_directories(repo / "a/b");
  box.sh("r", "echo x > a/b/f.txt && git add . && git commit -qm base");
  fs::path real_repo = fs::canonical(repo);

  struct Case {
    std::string name;
    std::string setup;  // a shell step in the sandbox before the lookup
    std::string cwd;    // relative to the sandbox
    const char* env_name;
    bool answered;
  };
  const Case cases[] = {
      {"from the top", "", "r", nullptr, true},
      {"from a subfolder", "", "r/a/b", nullptr, true},
      {"GIT_DIR names the repository", "", "r/a", "GIT_DIR", false},
      {"GIT_WORK_TREE places the work tree", "", "r/a", "GIT_WORK_TREE", false},
      {"a -c setting from a parent git", "", "r", "GIT_CONFIG_PARAMETERS", false},
      {"core.worktree in the configuration", "git -C r config core.worktree \"$PWD/r\"", "r/a", nullptr, false},
      {"a linked work tree", "git -C r worktree add -q ../linked", "linked/a", nullptr, false},
      // git passes over a ".git" folder that is no repository and keeps looking up.
      {"a stray .git folder below the top", "mkdir -p r/a/.git", "r/a/b", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) box.sh(".", c.setup);
    std::optional<testing::ScopedEnv> env;
    if (c.env_name != nullptr) env.emplace(c.env_name, (repo / ".git").string());
    testing::ScopedCwd cwd(box.path(c.cwd).string());
    std::optional<fs::path> top = plain_work_tree_top();
    if (c.answered) {
      ASSERT_TRUE(top.has_value());
      EXPECT_EQ(*top, real_repo);
    } else {
      EXPECT_FALSE(top.has_value()) << top->string();
    }
    if (!c.setup.empty()) box.sh(".", "git -C r config --unset core.worktree; rm -rf r/a/.git; true");
  }
}

// Where vesk leaves the question to git, the new sides are still read from the work tree.
TEST(PlainWorkTreeTop, GitAnswersForTheRest) {
  testing::GitSandbox box;
  fs::path repo = box.init("r");
  fs::create_directories(repo / "a/b");
  testing::write_file(repo / "a/b/m.py", "def f():\n    return 1\n\n\ndef g():\n    return 2\n");
  box.sh("r", "git add . && git commit -qm base && sed -i 's/return 2/return 20/' a/b/m.py && mkdir a/.git");
  auto run = run_vesk({"git", "diff"}, testing::with_env({}, (repo / "a/b").string()));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("@@ 5\n def g():\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vesk
