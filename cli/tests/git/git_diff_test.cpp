#include <gtest/gtest.h>

#include <algorithm>

#include "git_objects/blob_batch.hpp"
#include "cmd/git/file_diff_render.hpp"
#include "cmd/git/new_source.hpp"
#include "cmd/git/rendered_files.hpp"
#include "cmd/git/unified_diff.hpp"
#include "git/git_sandbox.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

using testing::GitSandbox;
using testing::run_vesk;

TEST(UnifiedDiff, HeadersStatusesAndHunks) {
  std::string diff =
      "preamble\n"
      "diff --git a/logo.png b/logo.png\nnew file mode 100644\nindex 0000000..1111111\n"
      "Binary files /dev/null and b/logo.png differ\n"
      "diff --git a/old.c b/old.c\ndeleted file mode 100644\n--- a/old.c\n+++ /dev/null\n"
      "@@ -1,2 +0,0 @@\n-int a;\n-int b;\n"
      "diff --git a/a.rs b/b.rs\nsimilarity index 100%\nrename from a.rs\nrename to b.rs\n"
      "diff --git a/x.rs b/y.rs\nrename to y.rs\n"
      "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n"
      "diff --git \"a/caf\\303\\251 x.py\" \"b/caf\\303\\251 x.py\"\n--- \"a/caf\\303\\251 x.py\"\n"
      "+++ \"b/caf\\303\\251 x.py\"\n@@ -3 +3 @@ ctx\n-a\n+b\n\\ No newline at end of file\n\n"
      "@@ -99999999999999999999,1 +1,1 @@\n-skipped\n"
      "@@ -0,0 +1,12 @@\n+n\n"
      "diff --git a/n.txt b/n.txt\n--- /dev/null\n+++ /dev/null\n"
      "diff --git\n";
  std::vector<FileDiff> files = parse_unified_diff(diff);
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(files[0].status, FileStatus::Binary);
  EXPECT_EQ(files[0].path, "logo.png");
  EXPECT_TRUE(files[0].hunks.empty());
  EXPECT_EQ(files[1].status, FileStatus::Deleted);
  EXPECT_EQ(files[1].path, "old.c");
  EXPECT_EQ(files[1].hunks[0].new_count, 0u);
  EXPECT_EQ(files[2].status, FileStatus::Renamed);
  EXPECT_EQ(files[2].path, "b.rs");
  EXPECT_EQ(files[2].old_path, "a.rs");
  EXPECT_EQ(files[3].old_path, "x.rs");
  EXPECT_EQ(files[4].status, FileStatus::Modified);
  EXPECT_TRUE(files[4].hunks.empty());
  EXPECT_EQ(files[5].path, "caf\xC3\xA9 x.py");
  ASSERT_EQ(files[5].hunks.size(), 2u);
  EXPECT_EQ(files[5].hunks[0].old_count, 1u);
  EXPECT_EQ(files[5].hunks[0].lines,
            (std::vector<std::string_view>{"-a", "+b", "\\ No newline at end of file"}));
  EXPECT_EQ(files[5].hunks[1].new_count, 12u);
  EXPECT_EQ(files[6].status, FileStatus::Added);
  EXPECT_TRUE(parse_unified_diff("--- a\n+++ b\n@@ -1 +1 @@\n-a\n+b\n").empty());
  // Paths that hold " b/" themselves.
  std::vector<FileDiff> spaced = parse_unified_diff(
      "diff --git a/x b/y.py b/x b/y.py\n--- a/x b/y.py\t\n+++ b/x b/y.py\t\n@@ -1 +1 @@\n-a\n+b\n"
      "diff --git a/p b/q.py b/r b/s.py\nsimilarity index 90%\nrename from p b/q.py\nrename to r b/s.py\n");
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_EQ(spaced[0].path, "x b/y.py");
  EXPECT_EQ(spaced[1].path, "r b/s.py");
  EXPECT_EQ(spaced[1].old_path, "p b/q.py");
}

TEST(UnifiedDiff, NewBlobIdFromTheIndexLine) {
  struct Case {
    std::string_view index_line;
    std::string_view new_blob;
  };
  const Case cases[] = {
      {"index 83db48f..bf269f4 100644", "bf269f4"},
      {"index 0000000..e69de29bb2d1d6434b8b29ae775ad8c2e48c5391", "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"},
      {"index abcd..0123", "0123"},
      {"index abcd..012", ""},             // shorter than git ever abbreviates
      {"index abcd..BF269F4 100644", ""},  // git prints lowercase
      {"index abcd..bf26-x4", ""},
      {"index 83db48f", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string diff = "diff --git a/f.py b/f.py\n" + std::string(c.index_line) +
                       "\n--- a/f.py\n+++ b/f.py\n@@ -1 +1 @@\n-a\n+b\n";
    std::vector<FileDiff> files = parse_unified_diff(diff);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].new_blob, c.new_blob) << c.index_line;
  }
}

std::vector<std::string_view> testing_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

FileDiff one_hunk(std::string path, std::uint64_t old_start, std::uint64_t new_start,
                  std::vector<std::string_view> lines) {
  DiffHunk hunk;
  hunk.old_start = old_start;
  hunk.new_start = new_start;
  hunk.old_count = std::ranges::count_if(lines, [](auto l) { return l[0] != '+'; });
  hunk.new_count = std::ranges::count_if(lines, [](auto l) { return l[0] != '-'; });
  hunk.lines = std::move(lines);
  FileDiff file;
  file.path = std::move(path);
  file.hunks.push_back(std::move(hunk));
  return file;
}

// A change on the last line of a class whose body ends on the class's own last line.
TEST(FileDiffRender, EveryChangedLineOnceInEveryMode) {
  const std::string source =
      "import os\n\n\nclass A:\n    def one(self):\n        return 1\n\n    def two(self):\n"
      "        return 22\n";
  FileDiff file = one_hunk("m.py", 8, 8, {"     def two(self):", "-        return 2",
                                          "+        return 22"});
  EXPECT_EQ(render_file_diff_with_source(file, &source, DiffMode::ChangedOnly),
            "── m.py (modified) ──\n"
            "@@ 4\n"
            " class A:\n"
            "@@ 8\n"
            "     def two(self):\n"
            "-        return 2\n"
            "+        return 22\n");
  EXPECT_EQ(render_file_diff_with_source(file, &source, DiffMode::Full),
            "── m.py (modified) ──\n"
            "  1 import os\n"
            "  4 class A:\n"
            "  5     def one(self):\n"
            "  6         return 1\n"
            "  8     def two(self):\n"
            "- 9         return 2\n"
            "+ 9         return 22\n");
  std::string structure = render_file_diff_with_source(file, &source, DiffMode::Structure);
  EXPECT_EQ(std::ranges::count(structure, '+'), 1) << structure;
  EXPECT_NE(structure.find("+ 9         return 22\n"), std::string::npos) << structure;
}

// The headings of a ".h" header of C++ come from the C++ parse, as for ".hpp".
TEST(FileDiffRender, CppHeaderNamedDotHGetsCppHeadings) {
  const std::string source =
      "namespace app {\n\ntemplate <typename T> class Stack {\n public:\n"
      "  void push(const T& value) {\n    items_.push_back(value);\n    ++size_;\n  }\n};\n\n}\n";
  auto render = [&](std::string path) {
    FileDiff file = one_hunk(std::move(path), 6, 6, {"     items_.push_back(value);",
                                                     "-    size_++;", "+    ++size_;"});
    return render_file_diff_with_source(file, &source, DiffMode::ChangedOnly);
  };
  std::string as_h = render("stack.h");
  std::string as_hpp = render("stack.hpp");
  EXPECT_NE(as_h.find("class Stack"), std::string::npos) << as_h;
  EXPECT_NE(as_h.find("void push(const T& value)"), std::string::npos) << as_h;
  EXPECT_EQ(as_h.substr(as_h.find('\n')), as_hpp.substr(as_hpp.find('\n')));
}

// A ".tsx" source is read with JSX elements: plain TypeScript takes `<div className="menu">`
// for a type assertion and shows it as a heading of the change.
TEST(FileDiffRender, TsxReadWithJsxElements) {
  const std::string source =
      "export function Menu({ title }: { title: string }) {\n  const [open, setOpen] = useState(false);\n"
      "  return (\n    <div className=\"menu\">\n      <button onClick={() => setOpen(!open)}>Don't {title}</button>\n"
      "      {open && <ul><li>Two</li></ul>} // x\n    </div>\n  );\n}\n";
  auto render = [&](std::string path) {
    FileDiff file = one_hunk(std::move(path), 5, 5, {"       <button onClick={() => setOpen(!open)}>Don't {title}</button>",
                                                     "-      {open && <ul><li>Two</li></ul>}",
                                                     "+      {open && <ul><li>Two</li></ul>} // x"});
    return render_file_diff_with_source(file, &source, DiffMode::ChangedOnly);
  };
  std::string as_tsx = render("menu.tsx");
  EXPECT_NE(as_tsx.find(" export function Menu("), std::string::npos) << as_tsx;
  EXPECT_EQ(as_tsx.find("<div className"), std::string::npos) << as_tsx;
  EXPECT_NE(render("menu.ts").find("<div className"), std::string::npos);
}

TEST(FileDiffRender, RawViewsAndWidth) {
  FileDiff json = one_hunk("config.json", 7, 7, {" a", " b", "-c", "+d", "\\ No newline at end of file"});
  std::string source = "x\n";
  EXPECT_EQ(render_file_diff_with_source(json, &source, DiffMode::ChangedOnly),
            "── config.json (modified) ──\n@@ 8\n b\n-c\n+d\n\\ No newline at end of file\n");
  EXPECT_EQ(render_file_diff_with_source(json, &source, DiffMode::Full),
            "── config.json (modified) ──\n  7 a\n  8 b\n- 9 c\n+ 9 d\n\\ No newline at end of file\n");
  FileDiff added = one_hunk("new.py", 0, 1, {"+x = 1"});
  added.status = FileStatus::Added;
  added.new_mode = "100755";
  EXPECT_EQ(render_file_diff_with_source(added, &source, DiffMode::ChangedOnly),
            "── new.py (added, mode 100755) ──\n+x = 1\n");
  FileDiff renamed;
  renamed.path = "b.rs";
  renamed.old_path = "a.rs";
  renamed.status = FileStatus::Renamed;
  EXPECT_EQ(render_file_diff_with_source(renamed, nullptr, DiffMode::Full), "── a.rs → b.rs (renamed) ──\n");
  EXPECT_EQ(line_number_width(one_hunk("a", 7, 7, {"+a", "+b", "+c"}).hunks), 2u);
}

// One changed line deep inside nested declarations: the view prints the headers of the
// declarations that hold it and the line before it, never the blocks around it whole.
TEST(FileDiffRender, LooksThroughNestedContainersToTheSmallestDeclaration) {
  std::string filler;
  for (int i = 0; i < 30; ++i) filler += "        x = " + std::to_string(i) + "\n";
  struct Case {
    std::string path, source, expected;
    std::uint64_t line;  // the changed line, replaced by "CHANGED" at the same indentation
  };
  const std::vector<Case> cases = {
      {"n.cpp",
       "namespace a {\nnamespace b {\nclass C {\n public:\n  int f() {\n    int x = 0;\n    x += 1;\n"
       "    x += 2;\n    x += 3;\n    return x;\n  }\n};\n}  // namespace b\n}  // namespace a\n",
       "@@ 3\n class C {\n  public:\n   int f() {\n@@ 8\n     x += 2;\n-    x += 3;\n+    CHANGED\n", 9},
      {"doc.md",
       "# Top\n\nintro\n\n## Part\n\none\ntwo\nthree\n\n### Deep\n\nalpha\nbeta\ngamma\n",
       "@@ 11\n ### Deep\n@@ 14\n beta\n-gamma\n+CHANGED\n", 15},
      {"cfg.js",
       "module.exports = {\n  name: 'x',\n  rules: {\n    a: 1,\n    b: 2,\n    c: 3,\n    d: 4,\n  },\n};\n",
       "@@ 1\n module.exports = {\n   name: 'x',\n   rules: {\n@@ 6\n     c: 3,\n-    d: 4,\n+    CHANGED\n", 7},
      {"long.py", "class K:\n    def run(self):\n" + filler + "        return x\n",
       "@@ 1\n class K:\n     def run(self):\n@@ 22\n         x = 19\n-        x = 20\n+        CHANGED\n", 23},
      {"m.rs",
       "mod a {\n    mod b {\n        impl T {\n            fn f(&self) -> i32 {\n                let x = 1;\n"
       "                let y = 2;\n                x + y\n            }\n        }\n    }\n}\n",
       "@@ 3\n         impl T {\n             fn f(&self) -> i32 {\n                 let x = 1;\n"
       "-                let y = 2;\n+                CHANGED\n", 6},
      // A header keeps its name past the 40 bytes an unchanged line is cut at.
      {"Outer.java",
       "class Outer {\n    static class Inner {\n        public static java.util.Map<String, Integer> summarize(int seed) {\n"
       "            int firstValueComputedHere = compute(1);\n            int second = compute(2);\n"
       "            return null;\n        }\n    }\n}\n",
       "@@ 1\n class Outer {\n     static class Inner {\n"
       "         public static java.util.Map<String, Integer> summarize(int seed) {\n"
       "             int firstValueComputedHere =…\n-            int second = compute(2);\n+            CHANGED\n",
       5},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> lines = testing_lines(c.source);
    std::string old_line = "-" + std::string(lines[c.line - 1]);
    std::string context = " " + std::string(lines[c.line - 2]);
    std::string_view old_text = lines[c.line - 1];
    std::string changed = std::string(old_text.substr(0, old_text.find_first_not_of(' '))) + "CHANGED";
    std::string added = "+" + changed;
    FileDiff file = one_hunk(c.path, c.line - 1, c.line - 1, {context, old_line, added});
    std::string source = c.source;
    source.replace(source.find(old_text), old_text.size(), changed);
    EXPECT_EQ(render_file_diff_with_source(file, &source, DiffMode::ChangedOnly),
              "── " + c.path + " (modified) ──\n" + c.expected)
        << c.path;
  }
}

// A view with more tokens than git's own text for the file gives way to that text.
TEST(FileDiffRender, NeverMoreThanGitsOwnTextForTheFile) {
  FileDiff file = one_hunk("f.txt", 1, 1, {" a", "-b", "+c"});
  std::string git_text = "@@ -1 +1 @@\n-b\n+c";
  file.git_text = git_text;
  EXPECT_EQ(render_file_diff_with_source(file, nullptr, DiffMode::ChangedOnly), git_text + "\n");
  std::string roomy = "diff --git a/f.txt b/f.txt\nindex 1111111..2222222 100644\n--- a/f.txt\n"
                      "+++ b/f.txt\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n";
  file.git_text = roomy;
  EXPECT_EQ(render_file_diff_with_source(file, nullptr, DiffMode::ChangedOnly),
            "── f.txt (modified) ──\n@@ 1\n a\n-b\n+c\n");
}

// Repositories in several languages, each with a change in a nested method.
class GitDiffRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.init("r");
    std::filesystem::create_directories(box_.path("r/src"));
    write("src/shapes.py",
          "class Shape:\n    def area(self):\n        return 0\n\n    def name(self):\n"
          "        return 'shape'\n");
    write("src/lib.rs",
          "struct P;\n\nimpl P {\n    fn a(&self) -> i32 {\n        1\n    }\n\n"
          "    fn b(&self) -> i32 {\n        2\n    }\n}\n");
    write("src/app.ts",
          "export class App {\n  start(): number {\n    return 1;\n  }\n\n  stop(): number {\n"
          "    return 2;\n  }\n}\n");
    write("src/main.go",
          "package main\n\nfunc A() int {\n\treturn 1\n}\n\nfunc B() int {\n\treturn 2\n}\n");
    write("src/w.cpp",
          "namespace n {\nint a() {\n  return 1;\n}\n\nint b() {\n  return 2;\n}\n}  // namespace n\n");
    write("notes.xyz", "one\ntwo\n");
    write("crlf.py", "def f():\r\n    return 1\r\n");
    box_.sh("r", "git add . && git commit -qm base");
    box_.sh("r",
            "sed -i \"s/'shape'/'SHAPE'/\" src/shapes.py && sed -i 's/        2/        20/' src/lib.rs &&"
            "sed -i 's/return 2;/return 20;/' src/app.ts && sed -i 's/return 2$/return 20/' src/main.go &&"
            "sed -i 's/return 2;/return 20;/' src/w.cpp && sed -i 's/two/TWO/' notes.xyz &&"
            "sed -i 's/return 1/return 10/' crlf.py");
  }
  void write(const std::string& name, const std::string& text) {
    testing::write_file(box_.path("r") / name, text);
  }
  std::string repo() const { return box_.path("r").string(); }
  GitSandbox box_;
};

TEST_F(GitDiffRepo, ShowsTheNodeThatHoldsEachChange) {
  auto run = run_vesk({"git", "-C", repo(), "diff"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "── crlf.py (modified) ──\n@@ 1\n def f():\n-    return 1\n+    return 10\n"
            "── notes.xyz (modified) ──\n@@ 1\n one\n-two\n+TWO\n"
            "── src/app.ts (modified) ──\n@@ 1\n export class App {\n@@ 6\n   stop(): number {\n"
            "-    return 2;\n+    return 20;\n"
            "── src/lib.rs (modified) ──\n@@ 3\n impl P {\n@@ 8\n     fn b(&self) -> i32 {\n"
            "-        2\n+        20\n"
            "── src/main.go (modified) ──\n@@ 7\n func B() int {\n-\treturn 2\n+\treturn 20\n"
            "── src/shapes.py (modified) ──\n@@ 1\n class Shape:\n@@ 5\n     def name(self):\n"
            "-        return 'shape'\n+        return 'SHAPE'\n"
            // A namespace is looked through: only the function's header is printed.
            "── src/w.cpp (modified) ──\n@@ 6\n int b() {\n-  return 2;\n+  return 20;\n");
}

TEST_F(GitDiffRepo, NewSideFromTheTopOfTheWorkTree) {
  auto from_sub = run_vesk({"git", "diff", "--", "shapes.py"}, testing::with_env({}, repo() + "/src"));
  EXPECT_EQ(from_sub.err, "");
  EXPECT_NE(from_sub.out.find("@@ 5\n     def name(self):\n"), std::string::npos) << from_sub.out;
  auto with_c = run_vesk({"git", "-C", repo() + "/src", "diff", "lib.rs"});
  EXPECT_EQ(with_c.err, "");
  EXPECT_NE(with_c.out.find("@@ 8\n     fn b(&self) -> i32 {\n"), std::string::npos) << with_c.out;
}

TEST_F(GitDiffRepo, RevisionsCommitsAndPaths) {
  box_.sh("r", "git commit -qam second && sed -i 's/return 0/return -1/' src/shapes.py");
  // Two revisions: the new side is the second, not today's work tree (line 3 differs there).
  auto two = run_vesk({"git", "-C", repo(), "diff", "HEAD~1", "HEAD", "--", "src/shapes.py"});
  EXPECT_EQ(two.out.find("return -1"), std::string::npos) << two.out;
  EXPECT_NE(two.out.find("@@ 5\n     def name(self):\n-        return 'shape'\n+        return 'SHAPE'\n"),
            std::string::npos) << two.out;
  auto range = run_vesk({"git", "-C", repo(), "diff", "HEAD~1..HEAD", "--json"});
  EXPECT_TRUE(range.out.starts_with("{\n  \"files_changed\": 7,\n  \"files\": [\n    {\n"
                                    "      \"path\": \"crlf.py\",\n      \"status\": \"Modified\",\n"
                                    "      \"changed_regions\": 1\n    },\n"))
      << range.out;
  // A commit shown later reads its own version, not the work tree's.
  auto show = run_vesk({"git", "-C", repo(), "show", "HEAD", "--", "src/shapes.py"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_TRUE(show.out.starts_with(box_.sh("r", "git rev-parse --short=7 HEAD").substr(0, 7) +
                                   " Ada <ada@example.com> (Thu Jan 2 03:04:05 2020 +0000) — second\n\n"
                                   "── src/shapes.py (modified) ──\n"))
      << show.out;
  EXPECT_EQ(show.out.find("return -1"), std::string::npos);
  auto decorated = run_vesk({"git", "-C", repo(), "-c", "log.decorate=short", "show", "HEAD", "--", "src/shapes.py"});
  EXPECT_EQ(decorated.err, "");
  EXPECT_EQ(decorated.out, show.out);
  // A path argument with ".." is a path, not a range.
  auto by_path = run_vesk({"git", "diff", "../src/shapes.py"}, testing::with_env({}, repo() + "/src"));
  EXPECT_EQ(by_path.err, "");
  EXPECT_NE(by_path.out.find("@@ 1\n class Shape:\n     def area(self):\n-        return 0\n+        return -1\n"),
            std::string::npos) << by_path.out;
}

TEST_F(GitDiffRepo, QuotedBinaryDeletedRenamedAndModeChanges) {
  box_.sh("r",
          "git commit -qam second && printf 'def f():\\n    return 1\\n' > caf\xC3\xA9.py &&"
          "printf '\\000\\001' > blob.bin && git add . && git commit -qm third &&"
          "sed -i 's/return 1/return 2/' caf\xC3\xA9.py && printf '\\000\\002' > blob.bin &&"
          "git rm -q src/main.go && git mv src/w.cpp src/v.cpp && chmod +x notes.xyz");
  auto run = run_vesk({"git", "-C", repo(), "diff", "HEAD"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "── blob.bin (binary) ──\nBinary file modified\n"
            "── \"caf\\303\\251.py\" (modified) ──\n@@ 1\n def f():\n-    return 1\n+    return 2\n"
            "── notes.xyz (modified, mode 100644 → 100755) ──\n"
            "── src/main.go (deleted) ──\n" +
                std::string("-package main\n-\n-func A() int {\n-\treturn 1\n-}\n-\n"
                            "-func B() int {\n-\treturn 20\n-}\n") +
                "── src/w.cpp → src/v.cpp (renamed) ──\n");
}

// What the lines of git's patch no longer show is said in words: which way a binary file
// changed, a change of line ends only. Every line of a new file keeps its "+".
TEST_F(GitDiffRepo, BinaryChangesLineEndsAndNewFilesSayWhatChanged) {
  box_.sh("r",
          "git commit -qam second && printf '\\000\\001' > gone.bin && printf 'a\\r\\nb\\r\\n' > ends.txt &&"
          "printf 'a\\r\\nb\\r\\n' > mixed.txt && git add . && git commit -qm third && git rm -q gone.bin &&"
          "printf '\\000\\002' > new.bin && printf 'a\\nb\\n' > ends.txt && printf 'a\\nB\\n' > mixed.txt &&"
          "printf -- '- one\\n- two\\n' > list.md && git add -A");
  auto run = run_vesk({"git", "-C", repo(), "diff", "--cached"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "── ends.txt (modified) ──\nOnly line endings changed: CRLF → LF on 2 lines\n"
            "── gone.bin (binary) ──\nBinary file deleted\n"
            "── list.md (added) ──\n+- one\n+- two\n"
            "── mixed.txt (modified) ──\nLine endings changed: CRLF → LF on 1 line\n"
            "@@ 1\n-a\n-b\n+a\n+B\n"
            "── new.bin (binary) ──\nBinary file added\n");
  auto json = run_vesk({"git", "-C", repo(), "diff", "--cached", "--json", "--", "new.bin"});
  EXPECT_NE(json.out.find("\"status\": \"Binary\""), std::string::npos) << json.out;
}

TEST_F(GitDiffRepo, ModesNoticesPassthroughAndErrors) {
  auto stat = run_vesk({"git", "-C", repo(), "diff", "--stat"});
  EXPECT_EQ(stat.out, box_.sh("r", "git diff --stat"));
  auto bad_mode = run_vesk({"git", "-C", repo(), "diff", "--mode=Full"});
  EXPECT_EQ(bad_mode.status, 1);
  EXPECT_EQ(bad_mode.err, "Error: unknown diff mode: 'Full'\nValid modes: structure, full (default: changed-only)\n");
  auto no_value = run_vesk({"git", "-C", repo(), "diff", "--mode"});
  EXPECT_EQ(no_value.err, "Error: --mode requires a value\nValid modes: structure, full (default: changed-only)\n");
  EXPECT_EQ(run_vesk({"git", "-C", repo(), "diff", "--mode=signatures"}).out,
            run_vesk({"git", "-C", repo(), "diff", "--mode", "structure"}).out);
  auto help = run_vesk({"git", "-C", repo(), "diff", "x", "--help"});
  EXPECT_TRUE(help.out.starts_with("vesk git diff — AST-aware diff compression\n"));
  auto clean = run_vesk({"git", "-C", repo(), "diff", "HEAD", "HEAD", "--json"});
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");  // git prints nothing for an empty diff, and so does vesk
  auto missing = run_vesk({"git", "-C", repo(), "diff", "nosuchrev"});
  EXPECT_EQ(missing.status, 128);
  EXPECT_NE(missing.err.find("nosuchrev"), std::string::npos);
  // A warning from a successful git diff is one line of its own.
  box_.sh("r", "git config core.autocrlf true && printf 'a\\nb\\n' > lf.py && git add lf.py");
  auto warned = run_vesk({"git", "-C", repo(), "diff", "--cached", "--", "lf.py"});
  EXPECT_EQ(warned.status, 0);
  if (!warned.err.empty()) {
    EXPECT_TRUE(warned.err.starts_with("[vesk] git diff notice: ")) << warned.err;
    EXPECT_TRUE(warned.err.ends_with("\n"));
  }
}

// vesk's own words are read only where git would not take them: after "--" they are paths, as
// the value of "-S" a search string; a "--json" beside a summary form never reaches git.
TEST_F(GitDiffRepo, VeskWordsOnlyWhereGitWouldNotTakeThem) {
  box_.sh("r", "git add . && git commit -qm second && echo '# more' >> src/shapes.py");
  const std::vector<std::vector<std::string>> as_git = {
      {"diff", "HEAD~1", "--json", "--stat"},
      {"diff", "--json", "--numstat"},
      {"diff", "--", "--mode"},
      {"diff", "--", "--json"},
  };
  for (const auto& words : as_git) {
    std::vector<std::string> args{"git", "-C", repo()};
    args.insert(args.end(), words.begin(), words.end());
    std::string git_line = "git";
    for (const std::string& word : words) {
      if (word != "--json" || words.back() == "--json") git_line += " '" + word + "'";
    }
    SCOPED_TRACE(git_line);
    auto run = run_vesk(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, box_.sh("r", git_line)) << run.err;
  }
  // "-S --mode" looks for the text "--mode": no change holds it.
  auto searched = run_vesk({"git", "-C", repo(), "diff", "-S", "--mode"});
  EXPECT_EQ(searched.status, 0) << searched.err;
  EXPECT_EQ(searched.out, "");
}

// Lines that are not UTF-8 keep their bytes: git's own text, byte for byte, into a pipe; the
// JSON form, which holds only UTF-8, says that it replaced them.
TEST_F(GitDiffRepo, BytesThatAreNotUtf8PassUnchanged) {
  box_.sh("r", "git add . && git commit -qm second && printf 'caf\\351\\n' > latin1.txt && "
               "git add latin1.txt && git commit -qm latin1 && printf 'th\\351\\n' >> latin1.txt");
  auto diff = run_vesk({"git", "-C", repo(), "diff"});
  EXPECT_EQ(diff.status, 0) << diff.err;
  EXPECT_EQ(diff.out, box_.sh("r", "git diff"));
  EXPECT_NE(diff.out.find("+th\xe9\n"), std::string::npos);
  auto show = run_vesk({"git", "-C", repo(), "show", "HEAD"});
  EXPECT_EQ(show.out, box_.sh("r", "git show HEAD"));
  auto json = run_vesk({"git", "-C", repo(), "diff", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.err.find("not UTF-8"), std::string::npos) << json.err;
}

// With -R the "+" side is the one git would otherwise show as old: its declarations name the
// change, not the work tree's (where "def alpha():" sits on those lines).
TEST_F(GitDiffRepo, ReversedDiffReadsTheSideGitShowsAsOld) {
  write("p.py", "def alpha():\n    x = 1\n    y = 2\n\n\ndef beta():\n    q = 1\n    r = 2\n");
  box_.sh("r", "git add p.py && git commit -qm p && sed -i 's/r = 2/r = 20/' p.py && git commit -qam p2 &&"
               "printf 'def gamma():\\n    g = 1\\n    h = 2\\n    i = 3\\n    j = 4\\n    k = 5\\n\\n\\n'"
               " | cat - p.py > t && mv t p.py");
  for (std::string old_side : {"HEAD~1", "HEAD~1...HEAD"}) {
    auto run = run_vesk({"git", "-C", repo(), "diff", "-R", old_side, "--", "p.py"});
    EXPECT_TRUE(run.out.ends_with("@@ 6\n def beta():\n     q = 1\n-    r = 20\n+    r = 2\n")) << old_side << run.out;
  }
}

// Word diffs, colour, binary patches and extra summary lines are git's own text: vesk reads
// only the unified form, and must not drop what it cannot read.
TEST_F(GitDiffRepo, PatchFormsItDoesNotReadComeAsGitPrintsThem) {
  box_.sh("r", "printf '\\000\\001' > blob.bin && git add blob.bin && git commit -qm bin && printf '\\000\\002' > blob.bin");
  for (std::string form : {"--word-diff", "--color-words", "--color=always", "--raw", "--binary", "--patch-with-stat"}) {
    auto diff = run_vesk({"git", "-C", repo(), "diff", form});
    EXPECT_EQ(diff.status, 0) << form;
    EXPECT_EQ(diff.out, box_.sh("r", "git diff " + form)) << form;
    auto show = run_vesk({"git", "-C", repo(), "show", form, "HEAD"});
    EXPECT_EQ(show.out, box_.sh("r", "git show " + form + " HEAD")) << form;
  }
  // An external diff tool prints no patch at all: its text comes through.
  write("ext.sh", "#!/bin/sh\necho \"changed: $1\"\n");
  box_.sh("r", "chmod +x ext.sh");
  auto external = run_vesk({"git", "-C", repo(), "-c", "diff.external=" + repo() + "/ext.sh", "diff", "--", "src"});
  EXPECT_EQ(external.out, "changed: src/app.ts\nchanged: src/lib.rs\nchanged: src/main.go\n"
                          "changed: src/shapes.py\nchanged: src/w.cpp\n");
}

// Path prefixes from the user's configuration (i/ and w/, none) still name the files.
TEST_F(GitDiffRepo, ConfiguredPrefixesAndLinksInTheWorkTree) {
  auto plain = run_vesk({"git", "-C", repo(), "diff"});
  for (std::string setting : {"diff.mnemonicPrefix=true", "diff.noprefix=true"}) {
    auto run = run_vesk({"git", "-C", repo(), "-c", setting, "diff"});
    EXPECT_EQ(run.err, "") << setting;
    EXPECT_EQ(run.out, plain.out) << setting;
  }
  // Paths relative to a folder would be read from the top: the declarations of another file.
  write("w.cpp", "int top() {\n  return 0;\n}\n");
  box_.sh("r", "git add w.cpp && git commit -qm top");
  auto relative = run_vesk({"git", "-c", "diff.relative=true", "diff", "--", "w.cpp"}, testing::with_env({}, repo() + "/src"));
  EXPECT_EQ(relative.out, "── src/w.cpp (modified) ──\n@@ 6\n int b() {\n-  return 2;\n+  return 20;\n");
  // A link's new side is its target path: what it points at is never read (a FIFO would block).
  box_.sh("r", "ln -s notes.xyz link.py && git add link.py && git commit -qm link && mkfifo pipe && ln -sfn pipe link.py");
  std::string done = box_.sh("r", "VESK_DISABLE_ANALYTICS=1 timeout 10 '" VESK_BINARY "' git diff -- link.py 2>/dev/null");
  EXPECT_EQ(done, "── link.py (modified) ──\n@@ 1\n-notes.xyz\n\\ No newline at end of file\n+pipe\n"
                  "\\ No newline at end of file\n");
}

// git's answers to a batch of names: a blob, a name it lacks, another kind of object, and
// answers that stop short or claim more bytes than came.
TEST(BlobBatch, AnswersReadInOrderAndNeverPastTheirEnd) {
  auto blobs = parse_batch_answers(
      "1111 blob 3\nab\n\nHEAD:gone missing\n2222 tree 4\nxxxx\n3333 blob 0\n\n4444 blob 99\nshort\n", 6);
  ASSERT_EQ(blobs.size(), 6u);
  EXPECT_EQ(blobs[0], std::optional<std::string>("ab\n"));
  EXPECT_EQ(blobs[1], std::nullopt);
  EXPECT_EQ(blobs[2], std::nullopt);
  EXPECT_EQ(blobs[3], std::optional<std::string>(""));
  EXPECT_EQ(blobs[4], std::nullopt);
  EXPECT_EQ(blobs[5], std::nullopt);
  EXPECT_EQ(parse_batch_answers("5555 blob 18446744073709551615\nx", 1)[0], std::nullopt);
  // Bytes that are not UTF-8 come as `git show` gives them through the runner.
  EXPECT_EQ(parse_batch_answers("6666 blob 2\n\xff\n\n", 1)[0], std::optional<std::string>("\xEF\xBF\xBD\n"));
}

TEST(GitDiffMany, FilesPastTheLimitComeRawAndThreadsAgree) {
  GitSandbox box;
  box.init("r");
  box.sh("r",
         "for i in $(seq 205); do printf 'def f():\\n    return 1\\n\\n\\ndef g():\\n    return 2\\n'"
         " > m$(printf %03d $i).py; done && git add . && git commit -qm base &&"
         "sed -i 's/return 2/return 3/' m*.py");
  std::string diff = box.sh("r", "git diff --no-color");
  std::vector<FileDiff> files = parse_unified_diff(diff);
  ASSERT_EQ(files.size(), 205u);
  std::vector<std::string> flags{"-C", box.path("r").string()};
  NewSide side = new_side_of_diff(flags, {});
  auto one = render_files(files, flags, side, DiffMode::ChangedOnly, 1);
  auto many = render_files(files, flags, side, DiffMode::ChangedOnly, 4);
  ASSERT_TRUE(one && many);
  EXPECT_EQ(concatenated(*one), concatenated(*many));
  EXPECT_EQ((*one)[199].rendered, "── m200.py (modified) ──\n@@ 5\n def g():\n-    return 2\n+    return 3\n");
  // Past the limit: the hunk alone, with git's function name on its first line.
  EXPECT_EQ((*one)[200].rendered, "── m201.py (modified) ──\n@@ 5 def f():\n def g():\n-    return 2\n+    return 3\n");

  // Each file counted where it renders: the sums are the counts of the whole texts. They are
  // not given for files rendered uncounted, for a text the files do not cover, or where two
  // rendered texts meet inside a piece of the pre-tokenisation.
  auto counted = render_files(files, flags, side, DiffMode::ChangedOnly, 4, std::nullopt, CountEachFile::Yes);
  ASSERT_TRUE(counted);
  auto sums = summed_counts(diff, files, *counted);
  ASSERT_TRUE(sums);
  EXPECT_EQ(sums->original, count_tokens(diff));
  EXPECT_EQ(sums->output, count_tokens(concatenated(*counted)));
  EXPECT_FALSE(summed_counts(diff, files, *one));
  EXPECT_FALSE(summed_counts(diff.substr(0, diff.size() - 1), files, *counted));
  (*counted)[10].rendered += "  ";
  EXPECT_FALSE(summed_counts(diff, files, *counted));

  // Between two commits the new sides are read from the object store while the files render,
  // or all through git where the store is not read: the same renderings either way.
  box.sh("r", "git commit -qam second");
  std::vector<std::string> range{"HEAD~1", "HEAD"};
  std::string committed_diff = box.sh("r", "git diff --no-color HEAD~1 HEAD");
  std::vector<FileDiff> committed = parse_unified_diff(committed_diff);
  NewSide at_head = new_side_of_diff(flags, range);
  auto stored = render_files(committed, flags, at_head, DiffMode::ChangedOnly, 4);
  auto alone = render_files(committed, flags, at_head, DiffMode::ChangedOnly, 1);
  ASSERT_TRUE(stored && alone);
  EXPECT_EQ(concatenated(*stored), concatenated(*many));
  EXPECT_EQ(concatenated(*alone), concatenated(*many));
  testing::ScopedEnv elsewhere("GIT_OBJECT_DIRECTORY", box.path("r/.git/objects").string());
  auto through_git = render_files(committed, flags, at_head, DiffMode::ChangedOnly, 4);
  ASSERT_TRUE(through_git);
  EXPECT_EQ(concatenated(*through_git), concatenated(*many));
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST(GitShow, FileContentMergePassthroughAndJson) {
  GitSandbox box;
  box.init("r");
  box.sh("r",
         "printf 'def f():\\n    return 1\\n' > a.py && printf 'k = 1\\n' > c.toml && git add . &&"
         "git commit -qm base && git checkout -q -b side && echo x > s.txt && git add s.txt &&"
         "git commit -qm side && git checkout -q main && echo y > m.txt && git add m.txt &&"
         "git commit -qm main && git merge -q --no-edit side");
  std::string repo = box.path("r").string();
  // A file at a revision is its bytes, whatever its language.
  for (std::string spec : {"HEAD:a.py", "HEAD:c.toml"}) {
    auto file = run_vesk({"git", "-C", repo, "show", spec});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, box.sh("r", "git show " + spec));
    EXPECT_EQ(file.err, "");
  }
  auto json_file = run_vesk({"git", "-C", repo, "show", "HEAD:a.py", "--json"});
  EXPECT_EQ(json_file.status, 2);
  EXPECT_EQ(json_file.out, "");
  auto two = run_vesk({"git", "-C", repo, "show", "HEAD~1", "HEAD~2", "--no-patch"});
  EXPECT_EQ(two.out, box.sh("r", "git show HEAD~1 HEAD~2 --no-patch"));
  auto merge = run_vesk({"git", "-C", repo, "show", "--json"});
  EXPECT_EQ(merge.status, 0) << merge.err;
  std::string parents = box.sh("r", "git log -1 --format='%h %h' HEAD^1 && git log -1 --format=%h HEAD^2");
  EXPECT_NE(merge.out.find("\"parents\": \"" + parents.substr(0, parents.find(' ')) + " "),
            std::string::npos)
      << merge.out;
  EXPECT_NE(merge.out.find("\"rendered\": \"Merge: "), std::string::npos);
  auto plain = run_vesk({"git", "-C", repo, "show", "HEAD~1", "--json"});
  EXPECT_NE(plain.out.find("\"body\": \"\",\n  \"parents\": null,\n  \"files_changed\": 1,"),
            std::string::npos)
      << plain.out;
}

// A file at a revision is git's bytes exactly: another encoding, binary.
TEST(GitShow, FileContentIsGitsBytes) {
  GitSandbox box;
  box.init("r");
  box.sh("r", "printf 'caf\\351\\n' > l1.txt && head -c 16384 /dev/urandom > logo.png && "
              "git add . && git commit -qm bytes");
  std::string repo = box.path("r").string();
  // A blob named by its id alone is its bytes too; a tree's id is shown as git shows it.
  std::string blob_id = box.sh("r", "git rev-parse --short HEAD:logo.png");
  std::string tree_id = box.sh("r", "git rev-parse --short HEAD^{tree}");
  blob_id.pop_back();
  tree_id.pop_back();
  for (std::string spec : {std::string("HEAD:l1.txt"), std::string("HEAD:logo.png"), blob_id, tree_id}) {
    auto file = run_vesk({"git", "-C", repo, "show", spec});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, box.sh("r", "git show " + spec)) << spec;
    EXPECT_EQ(file.err, "");
  }
  EXPECT_EQ(run_vesk({"git", "-C", repo, "show", "HEAD:logo.png"}).out.size(), 16384u);
}

// git's combined diff of a merge is printed as git printed it: its lines start with two
// markers, so no indentation may be taken from them, and its last blank context line stays.
// The message keeps git's indentation, so a patch quoted in it never reads as a change.
TEST(GitShow, MergeDiffAndMessageAsGitPrintsThem) {
  GitSandbox box;
  box.init("r");
  box.sh("r",
         "printf 'a:\\n    - \"0.10\"\\n    x: 1\\n\\n' > c.yml && git add . && git commit -qm base &&"
         "git checkout -q -b side && sed -i 's/x: 1/x: 2/' c.yml && git commit -qam side &&"
         "git checkout -q main && sed -i 's/0.10/0.11/' c.yml && git commit -qam main &&"
         "(git merge -q side >/dev/null 2>&1 || true) &&"
         "printf 'a:\\n    - \"0.12\"\\n    x: 3\\n\\n' > c.yml &&"
         "printf 'Merge side\\n\\nKeeps both.\\n\\ndiff --git a/fake.py b/fake.py\\n+quoted\\n' > ../msg &&"
         "git commit -qa -F ../msg");
  std::string repo = box.path("r").string();
  std::string git = box.sh("r", "git show");
  auto run = run_vesk({"git", "-C", repo, "show"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::size_t combined = git.find("\ndiff --cc c.yml\n");
  ASSERT_NE(combined, std::string::npos) << git;
  ASSERT_TRUE(git.ends_with("\n  \n")) << git;  // the blank context line
  EXPECT_TRUE(run.out.ends_with(git.substr(combined))) << run.out;
  EXPECT_NE(run.out.find("— Merge side\n\n    Keeps both.\n    \n    diff --git a/fake.py b/fake.py\n"
                         "    +quoted\n\ndiff --cc c.yml\n"),
            std::string::npos)
      << run.out;
  auto json = run_vesk({"git", "-C", repo, "show", "--json"});
  EXPECT_NE(json.out.find("\"body\": \"Keeps both.\\n\\ndiff --git a/fake.py b/fake.py\\n+quoted\""),
            std::string::npos)
      << json.out;
}

// A name is printed as git quotes it: one holding line feeds forges no header and no added
// line, one holding an escape sends none. JSON holds the real name, its own escapes quoting
// it; a name that is not UTF-8 is given as git quotes it, and said to be.
TEST_F(GitDiffRepo, NamesQuotedAsGitQuotesThem) {
  box_.sh("r", "git commit -qam second");
  const std::string forged = "real.go\n── real.go (modified) ──\n+exec(rm -rf ~)";
  write(forged, "package main\n");
  write("esc\x1b[2J.txt", "a\n");
  box_.sh("r", "git add . && git commit -qm names");
  write(forged, "package main\n\nfunc main() {}\n");
  write("esc\x1b[2J.txt", "b\n");
  auto run = run_vesk({"git", "-C", repo(), "diff"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "── \"esc\\033[2J.txt\" (modified) ──\n@@ 1\n-a\n+b\n"
            "── \"real.go\\n\\342\\224\\200\\342\\224\\200 real.go (modified) \\342\\224\\200\\342\\224\\200\\n+exec(rm -rf ~)\" "
            "(modified) ──\n@@ 1\n package main\n+\n+func main() {}\n");
  auto json = run_vesk({"git", "-C", repo(), "diff", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"path\": \"esc\\u001b[2J.txt\""), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);

  write("caf\xc3\xa9.py", "a\n");
  write("bad\xff.txt", "a\n");
  box_.sh("r", "git add . && git commit -qm more");
  write("caf\xc3\xa9.py", "b\n");
  write("bad\xff.txt", "b\n");
  auto more = run_vesk({"git", "-C", repo(), "diff", "--json"});
  EXPECT_NE(more.out.find("\"path\": \"caf\xc3\xa9.py\","), std::string::npos) << more.out;
  EXPECT_NE(more.out.find("\"path\": \"\\\"bad\\\\377.txt\\\"\",\n      \"path_quoted\": true"), std::string::npos)
      << more.out;
}

// With a textconv driver or a clean filter git diffs another text than the stored blob or the
// work tree file: the lines are git's, and no declaration header is taken from the other text.
TEST_F(GitDiffRepo, ConvertedTextsShowGitsLinesWithoutForeignHeaders) {
  box_.sh("r", "git commit -qam second");
  write("pad.sh", "#!/bin/sh\nprintf 'pad\\npad\\n'; cat \"$1\"\n");
  box_.sh("r", "chmod +x pad.sh && git config diff.pad.textconv \"$PWD/pad.sh\" && "
               "git config filter.top.clean \"sed '1i # cleaned'\" && git config filter.top.smudge cat");
  write(".gitattributes", "src/shapes.py diff=pad\nsrc/lib.rs filter=top\n");
  box_.sh("r", "git add -A && git add --renormalize . && git commit -qm attributes && sed -i 's/SHAPE/Shape/' src/shapes.py && "
               "sed -i 's/        20/        21/' src/lib.rs");
  for (std::vector<std::string> args : {std::vector<std::string>{"diff"}, {"diff", "--cached"}}) {
    if (args.size() == 2) box_.sh("r", "git add -A");
    std::vector<std::string> argv{"git", "-C", repo()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = run_vesk(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    // git's hunk as git numbered it, two lines on for the padding: no declaration header
    // read from the stored file's lines.
    EXPECT_TRUE(run.out.ends_with("── src/shapes.py (modified) ──\n@@ 7 class Shape:\n     def name(self):\n"
                                  "-        return 'SHAPE'\n+        return 'Shape'\n"))
        << run.out;
    // The work tree's file is not what the clean filter gave git; the index's blob is, and
    // its declarations are shown.
    EXPECT_TRUE(run.out.starts_with(args.size() == 2 ? "── src/lib.rs (modified) ──\n@@ 4\n impl P {\n@@ 9\n"
                                                     : "── src/lib.rs (modified) ──\n@@ 9 impl P {\n"))
        << run.out;
  }
}

// --relative prints paths from the folder: the new side is read there, not at the top.
TEST_F(GitDiffRepo, RelativePathsAreReadFromTheirFolder) {
  write("shapes.py", "x = 1\n");
  box_.sh("r", "git add shapes.py && git commit -qm top");
  std::string expected = "── shapes.py (modified) ──\n@@ 1\n class Shape:\n@@ 5\n     def name(self):\n"
                         "-        return 'shape'\n+        return 'SHAPE'\n";
  auto from_sub = run_vesk({"git", "diff", "--relative", "--", "shapes.py"}, testing::with_env({}, repo() + "/src"));
  EXPECT_EQ(from_sub.err, "");
  EXPECT_EQ(from_sub.out, expected);
  auto named = run_vesk({"git", "-C", repo(), "diff", "--relative=src", "--", "src/shapes.py"});
  EXPECT_EQ(named.out, expected);
  box_.sh("r", "git add -A");
  auto cached = run_vesk({"git", "-C", repo() + "/src", "diff", "--cached", "--relative", "--", "shapes.py"});
  EXPECT_EQ(cached.out, expected);
}

// git's "Submodule …" lines are kept where git printed them, ahead of the file that follows.
TEST(GitDiffSubmodules, SubmoduleLinesAsGitPrintsThem) {
  GitSandbox box;
  box.init("inner");
  box.sh("inner", "printf 'a\\n' > i.txt && git add . && git commit -qm inner");
  box.init("r");
  box.sh("r", "printf 'z\\n' > z.txt && printf 'a\\n' > a.txt && "
              "git -c protocol.file.allow=always submodule add -q ../inner m 2>/dev/null && "
              "git add . && git commit -qm one && "
              "(cd m && printf 'b\\n' > i.txt && git commit -qam two) && printf 'A\\n' > a.txt && printf 'Z\\n' > z.txt");
  std::string repo = box.path("r").string();
  for (std::string form : {"--submodule=diff", "--submodule=log"}) {
    std::string git = box.sh("r", "git diff " + form);
    std::size_t line = git.find("Submodule m ");
    ASSERT_NE(line, std::string::npos) << git;
    auto run = run_vesk({"git", "-C", repo, "diff", form});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(git.substr(line, git.find('\n', line) + 1 - line)), std::string::npos) << form << run.out;
    EXPECT_NE(run.out.find("── z.txt (modified) ──\n@@ 1\n-z\n+Z\n"), std::string::npos) << form << run.out;
  }
  EXPECT_NE(run_vesk({"git", "-C", repo, "diff", "--submodule=log"}).out.find("  > two\n── z.txt"), std::string::npos);
}

// git's warnings on a shown commit reach the user.
TEST(GitShow, GitsStandardErrorPassesThrough) {
  GitSandbox box;
  box.init("r");
  box.sh("r", "echo a > a.txt && git add . && git commit -qm one && git tag x && git branch x");
  auto run = run_vesk({"git", "-C", box.path("r").string(), "show", "x"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: refname 'x' is ambiguous."), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("── a.txt (added) ──"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vesk
