// The multi-file run through the built binary, in full mode so the output is the source itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "temp_tree.hpp"

namespace vesk {
namespace {

using testing::TempTree;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Outcome vesk(const TempTree& tree, const std::string& dir, const std::string& args) {
  std::string out = tree.path(".out");
  std::string err = tree.path(".err");
  std::string line = "cd '" + tree.path(dir) + "' && VESK_DISABLE_ANALYTICS=1 '" VESK_BINARY "' " + args +
                     " --no-cache -m full > '" + out + "' 2> '" + err + "'";
  int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(MultiFileCli, DirectoryAndGlobRoads) {
  TempTree tree;
  tree.write("w/src/a.py", "a = 1\n");
  tree.write("w/src/sub/b.rs", "fn b() {}\n");
  tree.write("w/src/notes.txt", "text\n");
  tree.write("w/only/readme.txt", "text\n");
  tree.write("w/.gitignore", "skipped.py\n");
  tree.write("w/skipped.py", "s = 1\n");

  Outcome dir = vesk(tree, "w", "src");
  EXPECT_EQ(dir.status, 0) << dir.err;
  EXPECT_EQ(dir.out, "// === src/a.py ===\na = 1\n\n// === src/sub/b.rs ===\nfn b() {}\n");

  Outcome glob = vesk(tree, "w", "'*.py'");
  EXPECT_EQ(glob.out, "a = 1\n");  // one file: no header
  Outcome all = vesk(tree, "w", "'*.py' --no-ignore");
  EXPECT_EQ(all.out, "// === ./skipped.py ===\ns = 1\n\n// === ./src/a.py ===\na = 1\n");

  Outcome unknown = vesk(tree, "w", "only");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            "Error: No files found: directory 'only'\n"
            "Hint: Files may be excluded by .gitignore. Use --no-ignore to include all files.\n");

  Outcome txt = vesk(tree, "w", "'only/*.txt'");
  EXPECT_EQ(txt.status, 1);
  EXPECT_EQ(txt.err,
            "Error processing only/readme.txt: Unsupported language for file: only/readme.txt\n"
            "Error: All 1 file(s) failed to process\n");

  Outcome refused = vesk(tree, "w", "'src/../*.py'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: Glob pattern cannot contain '..' (parent directory traversal)\n"
            "Pattern: src/../*.py\nThis prevents accessing files outside the current directory\n");
}

TEST(MultiFileCli, OneWorkerOrEightGiveTheSameBytes) {
  TempTree tree;
  for (int i = 0; i < 60; ++i) {
    std::string body;
    for (int line = 0; line < i * 7; ++line) body += "x_" + std::to_string(line) + " = " + std::to_string(i) + "\n";
    tree.write("w/pkg" + std::to_string(i % 5) + "/m" + std::to_string(i) + ".py", body);
  }
  Outcome one = vesk(tree, "w", ". --jobs 1");
  Outcome eight = vesk(tree, "w", ". --jobs 8");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(one.out.starts_with("// === ./pkg0/m0.py ===\n"));
  EXPECT_EQ(one.out, eight.out);
  EXPECT_EQ(one.err, eight.err);
}

}  // namespace
}  // namespace vesk
