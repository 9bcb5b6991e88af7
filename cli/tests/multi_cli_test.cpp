// The multi-file run through the built binary, in full mode so the output is the source itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "read_oracles.hpp"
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
            "1 file(s) there, of no language vesk reads, the first: only/readme.txt\n");
  // What the ignore rules left out is said only where they did.
  tree.write("w/only/.gitignore", "gen.py\n");
  tree.write("w/only/gen.py", "g = 1\n");
  Outcome ignored = vesk(tree, "w", "only");
  EXPECT_EQ(ignored.err,
            "Error: No files found: directory 'only'\n"
            "1 file(s) there, of no language vesk reads, the first: only/readme.txt\n"
            "Hint: 1 file(s) the read would take are hidden or ignored. Use --no-ignore to include them.\n");

  Outcome txt = vesk(tree, "w", "'only/*.txt'");
  EXPECT_EQ(txt.status, 1);
  EXPECT_EQ(txt.err,
            "Error processing only/readme.txt: Unsupported language for file: only/readme.txt\n"
            "Error: All 1 file(s) failed to process\n");

  // A folder named through ".." is read as by any other spelling.
  Outcome parent = vesk(tree, "w/src/sub", "..");
  EXPECT_EQ(parent.status, 0) << parent.err;
  EXPECT_EQ(parent.out, "// === ../a.py ===\na = 1\n\n// === ../sub/b.rs ===\nfn b() {}\n");
  EXPECT_EQ(vesk(tree, "w/src/sub", "'" + tree.path("w/src/sub") + "/..'").out,
            "// === " + tree.path("w/src/sub") + "/../a.py ===\na = 1\n\n// === " +
                tree.path("w/src/sub") + "/../sub/b.rs ===\nfn b() {}\n");

  Outcome refused = vesk(tree, "w", "'src/../*.py'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: Glob pattern cannot contain '..' (parent directory traversal)\n"
            "Pattern: src/../*.py\nThis prevents accessing files outside the current directory\n");
}

// Paths past the system's limit (PATH_MAX, 4096 bytes) stand for what cannot be read: unlike
// permission bits they hold for root, who runs these tests here. "src/deep/" and 15 folders
// of 255 characters come to 3849 bytes; a 16th folder, or a long file name in the 15th, is past
// the limit.
struct DeepTree {
  std::string folder = std::string(255, 'd');
  std::string chain;  // the 15 folders, "/"-joined
  std::string long_file = std::string(250, 'f') + ".py";

  const TempTree& tree;

  explicit DeepTree(const TempTree& temp) : tree(temp) {
    tree.write("w/src/a.py", "a = 1\n");
    std::string make = "mkdir -p src/deep && cd src/deep";
    // "cd -P", one folder at a time: the shell's logical path would be past the limit.
    for (int i = 0; i < 16; ++i) make += " && mkdir " + folder + " && cd -P " + folder;
    make += " && touch z.py && cd -P .. && touch " + long_file;
    tree.run("w", make);
    for (int i = 0; i < 15; ++i) chain += (i ? "/" : "") + folder;
  }
  // rm works below the limit folder by folder, which the tree's own clean-up cannot.
  ~DeepTree() { tree.run("w/src", "rm -rf deep"); }
};

TEST(MultiFileCli, WhatCouldNotBeReadIsNamedAndFailsTheRun) {
  TempTree tree;
  DeepTree deep(tree);
  const std::string too_long = "File name too long";

  Outcome dir = vesk(tree, "w", "src");
  EXPECT_EQ(dir.status, 1);
  EXPECT_EQ(dir.out, "// === src/a.py ===\na = 1\n");
  EXPECT_EQ(dir.err,
            "Error: Cannot read directory 'src/deep/" + deep.chain + "/" + deep.folder + "': " + too_long + "\n" +
                "Error processing src/deep/" + deep.chain + "/" + deep.long_file + ": " + too_long + "\n" +
                "\nProcessed 1 file(s) successfully, 1 failed\n"
                "Error: Not every file was read: 1 file(s) failed, 1 folder(s) could not be read\n");

  // A folder not entered alone fails the run too; the glob road says the same.
  tree.run("w", "cd -P src/deep/" + deep.chain + " && rm " + deep.long_file);
  Outcome glob = vesk(tree, "w", "'src/**/*.py'");
  EXPECT_EQ(glob.status, 1);
  EXPECT_EQ(glob.out, "a = 1\n");
  EXPECT_TRUE(glob.err.ends_with("': " + too_long + "\nError: Not every file was read: 1 folder(s) could not be read\n"))
      << glob.err;

  // With nothing read, the cause is named, not an ignore rule.
  Outcome only_deep = vesk(tree, "w", "src/deep");
  EXPECT_EQ(only_deep.status, 1);
  EXPECT_EQ(only_deep.err, "Error: No files found: directory 'src/deep'\n1 folder(s) could not be read, "
                           "the first: Cannot read directory 'src/deep/" + deep.chain + "/" + deep.folder +
                           "': " + too_long + "\n");
  Outcome long_pattern = vesk(tree, "w", "'src/deep/" + deep.chain + "/" + deep.folder + "/*.py'");
  EXPECT_EQ(long_pattern.status, 1);
  EXPECT_TRUE(long_pattern.err.ends_with("/*.py'\nCannot read directory 'src/deep/" + deep.chain + "/" + deep.folder +
                                         "': " + too_long + "\n"))
      << long_pattern.err;
  EXPECT_EQ(long_pattern.err.find("gitignore"), std::string::npos);
}

// A folder whose absolute path is past the limit is read from inside it as ".": the walk
// cannot anchor ignore rules there, and says so.
TEST(MultiFileCli, ARootPastThePathLimitIsNamed) {
  TempTree tree;
  DeepTree deep(tree);
  const std::string out = tree.path(".out"), err = tree.path(".err");
  std::string line = "cd '" + tree.path("w/src/deep") + "'";
  for (int i = 0; i < 16; ++i) line += " && cd -P " + deep.folder;
  line += " && VESK_DISABLE_ANALYTICS=1 '" VESK_BINARY "' . --no-cache > '" + out + "' 2> '" +
                           err + "'";
  int raw = std::system(line.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  EXPECT_EQ(slurp(out), "");
  EXPECT_EQ(slurp(err), "Error: Cannot read directory '.': File name too long\n");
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

// The summed statistics line and the one analytics row of a run, against single reads.
TEST(MultiFileCli, StatisticsLineAndAnalyticsRowOfARun) {
  testing::ReadSandbox box;
  box.write("src/a.py", "def f(x):\n    y = x * 2\n    return y + 1\n\n\ndef g():\n    return f(3)\n");
  box.write("src/b.rs", "fn main() {\n    let total: u32 = (1..10).sum();\n    println!(\"{}\", total);\n}\n");
  box.write("src/notes.txt", "text\n");
  std::uint64_t raw = 0;
  std::uint64_t shown = 0;
  for (const char* name : {"src/a.py", "src/b.rs"}) {
    auto single = box.read({name, "--no-cache", "--disable-analytics"});
    raw += count_tokens(testing::slurp(box.work() / name));
    shown += count_tokens(single.out);
  }

  auto run = box.read({"src/*", "--show-stats", "--no-cache"});
  EXPECT_EQ(run.status, 1);  // a file was not read
  EXPECT_EQ(run.err, "Error processing src/notes.txt: Unsupported language for file: src/notes.txt\n"
                     "\nProcessed 2 file(s) successfully, 1 failed\n" +
                         testing::stats_line(raw, shown, " across 2 file(s)") +
                         "Error: Not every file was read: 1 file(s) failed\n");
  EXPECT_EQ(box.rows("command_type, original_cmd, raw_tokens, compressed_tokens, "
                     "printf('%.3f', savings_pct), duration_ms, project_path, quote(mode), "
                     "quote(language), quote(parse_tier)"),
            fmt::format("file|vesk [multi: 2 files]|{}|{}|{}|0|{}|'structure'|NULL|NULL\n", raw,
                        shown, testing::percent_text(raw, shown), box.work().string()));

  // Every run records its row, counted without "--show-stats" too; analytics off: no row.
  auto quiet = box.read({"src", "--no-cache"});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(box.rows("original_cmd, raw_tokens, compressed_tokens", "id = 2"),
            fmt::format("vesk [multi: 2 files]|{}|{}\n", raw, shown));
  box.read({"src", "--show-stats", "--no-cache", "--disable-analytics"});
  box.read({"src", "--show-stats", "--no-cache"}, {{"VESK_DISABLE_ANALYTICS", "1"}});
  EXPECT_EQ(box.rows("COUNT(*)"), "2\n");

  // Counts stored in cache entries come back: a row, no line.
  box.read({"src", "--show-stats", "--disable-analytics"});
  auto cached = box.read({"src", "-m", "structure"});
  EXPECT_EQ(cached.err, "");
  EXPECT_EQ(box.rows("original_cmd, raw_tokens, compressed_tokens", "id = 3"),
            fmt::format("vesk [multi: 2 files]|{}|{}\n", raw, shown));
}

}  // namespace
}  // namespace vesk
