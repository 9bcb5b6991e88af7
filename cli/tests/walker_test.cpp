/*
 * Checks the walker against git, used as an oracle. Each case builds a tree, initialises a
 * repository and walks it with configure_walker's settings. It then compares the sorted relative
 * file paths with what `git ls-files` lists, less any hidden paths. Further tests cover ignore
 * files outside a repository, the precedence of ".ignore", the walk order, links that are not
 * followed, the language filter of walk_source_files, and compare_paths.
 */
#include "multi/walker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "temp_tree.hpp"

namespace vesk {
namespace {

using testing::TempTree;
using Files = std::vector<std::pair<std::string, std::string>>;

// Tests the first character of each component: at the start and after every '/'. For "a.b/c":
// index 0 is 'a', the next '/' is at 3, index 4 is 'c', then no '/' is left, so the result is
// false. For "sub/.git" it is true at index 4.
bool has_hidden_component(const std::string& path) {
  std::size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '.') return true;
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// Keeps only File entries, in walk order, as paths relative to the root. no_ignore is passed
// straight to configure_walker.
std::vector<std::string> walked_files(const std::string& root, bool no_ignore = false) {
  WalkerBuilder builder(root);
  configure_walker(builder, no_ignore);
  std::vector<std::string> files;
  for (const WalkEntry& entry : walk_entries(builder)) {
    if (entry.kind == EntryKind::File) files.push_back(entry.relative);
  }
  return files;
}

std::vector<std::string> git_listing(const TempTree& tree, const std::string& dir) {
  // -z ends each name with a NUL, so names holding spaces split correctly. --others with --cached
  // lists both tracked and untracked files. --exclude-standard applies the .gitignore files,
  // info/exclude and the global excludes file.
  std::string out = tree.run(dir, "git ls-files -z --others --cached --exclude-standard");
  std::vector<std::string> files;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    std::string path = out.substr(start, end - start);
    // The walker skips hidden files and directories, ".gitignore" among them, and git lists them.
    // Dropping them here makes the two lists comparable.
    if (!has_hidden_component(path)) files.push_back(path);
    start = end + 1;
  }
  return files;
}

// Sorts a copy. The oracle comparisons ignore order, which
// DepthFirstInByteOrderWithoutFollowingLinks checks on its own.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct OracleCase {
  const char* name;
  Files files;              // paths below the repository; ".git/..." paths are written after init
  std::string walk_dir = "";  // below the repository
};

// Each tree lives in <tmp>/outer/repo; <tmp>/outer/.gitignore lies above the repository top.
TEST(WalkerOracle, SameFilesAsGit) {
  const OracleCase cases[] = {
      {"star then !*.c", {{".gitignore", "*\n!*.c\n"}, {"a.c", ""}, {"b.h", ""}, {"sub/c.c", ""}}},
      {"/* then !/*/",
       {{".gitignore", "/*\n!/*/\n"}, {"top.c", ""}, {"sub/x.c", ""}, {"sub/deeper/y.c", ""}}},
      {"logs/ keeps its contents ignored",
       {{".gitignore", "logs/\n!logs/keep.txt\n"}, {"logs/keep.txt", ""}, {"logs/a.txt", ""},
        {"src/logs/b.txt", ""}, {"main.c", ""}}},
      {"logs/* lets a negation re-include",
       {{".gitignore", "logs/*\n!logs/keep.txt\n"}, {"logs/keep.txt", ""}, {"logs/a.txt", ""},
        {"src/logs/b.txt", ""}}},
      {"a/**/b",
       {{".gitignore", "a/**/b\n"}, {"a/b", ""}, {"a/x/b", ""}, {"a/x/y/b", ""}, {"a/x/c", ""},
        {"b", ""}, {"x/a/b", ""}}},
      {"foo/**", {{".gitignore", "foo/**\n"}, {"foo/a", ""}, {"foo/x/y", ""}, {"foo.c", ""}, {"bar/foo/z", ""}}},
      {"trailing spaces",
       {{".gitignore", "trail  \nfoo\\ \n"}, {"trail", ""}, {"trail ", ""}, {"foo", ""}, {"foo ", ""}}},
      {"escaped # and !", {{".gitignore", "\\#x\n\\!x\n#y\n"}, {"#x", ""}, {"!x", ""}, {"#y", ""}}},
      {"CRLF ignore file",
       {{".gitignore", "crlf.txt\r\n*.log\r\n\r\n"}, {"crlf.txt", ""}, {"a.log", ""}, {"keep.c", ""}}},
      {"anchored doc/frotz", {{".gitignore", "doc/frotz\n"}, {"doc/frotz", ""}, {"a/doc/frotz", ""}}},
      {"rule in a parent directory's file",
       {{".gitignore", "*.gen\nsub/only_here.txt\n/sub/deep/z.c\n"}, {"sub/x.gen", ""},
        {"sub/deep/y.gen", ""}, {"sub/only_here.txt", ""}, {"sub/keep.c", ""},
        {"sub/deep/z.c", ""}},
       "sub"},
      {"deeper negation overrides a parent rule",
       {{".gitignore", "*.tmp\n"}, {"sub/.gitignore", "!keep.tmp\n"}, {"a.tmp", ""},
        {"sub/keep.tmp", ""}, {"sub/b.tmp", ""}}},
      {"info/exclude",
       {{".git/info/exclude", "secret/\n*.bak\n"}, {"secret/s.c", ""}, {"a.bak", ""}, {"ok.c", ""}}},
      {"classes and ?", {{".gitignore", "f[0-9].c\ng?.c\n[!x]y.c\n"}, {"f1.c", ""}, {"fa.c", ""},
                         {"gz.c", ""}, {"ay.c", ""}, {"xy.c", ""}}},
      {"a**/c splits off its literal front",
       {{".gitignore", "a**/c\n"}, {"ax/y/c", ""}, {"axy/c", ""}, {"b/c", ""}}},
      {"hidden paths", {{".hidden/x.c", ""}, {".dot.c", ""}, {"visible.c", ""}}},
      {"anchored rule in a subdirectory's file",
       {{"sub/.gitignore", "/x.c\nd/*.h\n"}, {"sub/x.c", ""}, {"sub/deep/x.c", ""}, {"x.c", ""},
        {"sub/d/a.h", ""}, {"sub/e/d/a.h", ""}}},
      {"escaped wildcard and ranges",
       {{".gitignore", "\\*.c\n[a-c]*.h\n"}, {"*.c", ""}, {"x.c", ""}, {"b1.h", ""}, {"d1.h", ""}}},
      {"directory-only forms of **",
       {{".gitignore", "a/**/\n**/cache/\n!keep/\n"}, {"a/f", ""}, {"a/d/f", ""}, {"x/cache/f", ""},
        {"cache/g", ""}, {"keep/cache/h", ""}, {"cache.c", ""}}},
      {"negated directory re-included",
       {{".gitignore", "/*/\n!/src/\n"}, {"src/a.c", ""}, {"lib/b.c", ""}, {"top.c", ""}}},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    // This .gitignore lies above the repository top, and git reads none there. So "file.above"
    // must appear in both listings.
    tree.write("outer/.gitignore", "*.above\n");
    tree.write("outer/repo/file.above", "");
    // "echo ok" runs only if git init succeeds, so "ok\n" confirms the repository exists.
    ASSERT_EQ(tree.run("outer/repo", "git init -q && echo ok"), "ok\n");
    // The files are written after init, so a ".git/info/exclude" path lands inside the .git that
    // init created.
    for (const auto& [path, content] : c.files) tree.write("outer/repo/" + path, content);
    // With walk_dir set, the walk and git both start below the top. Rules in the parent's
    // .gitignore must still apply there, and git ls-files prints paths relative to that directory.
    std::string dir = c.walk_dir.empty() ? "outer/repo" : "outer/repo/" + c.walk_dir;
    EXPECT_EQ(sorted(walked_files(tree.path(dir))), sorted(git_listing(tree, dir)));
  }
}

// "/rooted.c" in a global file is anchored at the repository top: "rooted.c" is excluded,
// "sub/rooted.c" is kept. The cases also cover a value with a space and a trailing "# comment", a
// quoted "~" path, and "[Core]"/"excludesfile" spelled in other case. Git treats section and key
// names without regard to case.
TEST(WalkerOracle, GlobalExcludesFile) {
  struct GlobalCase {
    const char* name;
    Files home_files;
  };
  const GlobalCase cases[] = {
      {"XDG default", {{"xdg/git/ignore", "*.swp\n/rooted.c\n"}}},
      {"core.excludesFile in ~/.gitconfig",
       {{"home/.gitconfig", "[core]\n\texcludesFile = ~/my ignore # comment\n"}, {"home/my ignore", "*.swp\n"}}},
      {"core.excludesFile in the XDG config",
       {{"xdg/git/config", "[Core]\n  excludesfile = \"~/quoted\"\n"}, {"home/quoted", "/rooted.c\n"}}},
  };
  for (const GlobalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    for (const auto& [path, content] : c.home_files) tree.write(path, content);
    ASSERT_EQ(tree.run("", "mkdir repo && cd repo && git init -q && echo ok"), "ok\n");
    for (const char* file : {"a.swp", "rooted.c", "sub/rooted.c", "sub/b.swp", "ok.c"}) {
      tree.write(std::string("repo/") + file);
    }
    EXPECT_EQ(sorted(walked_files(tree.path("repo"))), sorted(git_listing(tree, "repo")));
  }
}

// In a linked worktree ".git" is a file pointing into the main repository. info/exclude is read
// from the main repository's .git, so "*.bak" must apply in "linked".
TEST(WalkerOracle, LinkedWorktreeUsesTheMainRepositorysExclude) {
  TempTree tree;
  ASSERT_EQ(tree.run("", "mkdir repo && cd repo && git init -q && "
                         "git -c user.name=t -c user.email=t@t commit -q --allow-empty -m init && "
                         "git worktree add -q ../linked && echo ok"),
            "ok\n");
  // Written after the worktree exists, into the main repository only.
  tree.write("repo/.git/info/exclude", "*.bak\n");
  for (const char* file : {"a.bak", "ok.c", "sub/b.bak"}) tree.write(std::string("linked/") + file);
  std::vector<std::string> walked = walked_files(tree.path("linked"));
  EXPECT_EQ(sorted(walked), sorted(git_listing(tree, "linked")));
  // The exact list also shows that the exclude took effect: "a.bak" and "sub/b.bak" are gone from
  // both listings, not merely equal between them.
  EXPECT_EQ(walked, (std::vector<std::string>{"ok.c"}));
}

// Outside a repository git has nothing to compare with; the rules apply all the same.
TEST(Walker, IgnoreRulesApplyOutsideARepository) {
  TempTree tree;
  tree.write("xdg/git/ignore", "*.swp\n");
  tree.write("plain/.gitignore", "build/\n*.log\n");
  tree.write("plain/sub/.gitignore", "!keep.log\n");
  for (const char* file : {"a.c", "a.swp", "x.log", "build/out.c", "sub/keep.log", "sub/y.log", ".hidden.c"}) {
    tree.write(std::string("plain/") + file);
  }
  // "a.swp" goes by the global ignore and "x.log" and "sub/y.log" by "*.log". "build/out.c" goes
  // by "build/". "sub/keep.log" comes back through sub's negation. ".hidden.c" and both
  // ".gitignore" files are hidden.
  EXPECT_EQ(walked_files(tree.path("plain")), (std::vector<std::string>{"a.c", "sub/keep.log"}));
  // With no_ignore every file shows, hidden ones included, in byte order by component: '.' (0x2E)
  // sorts before 'a'.
  EXPECT_EQ(walked_files(tree.path("plain"), /*no_ignore=*/true),
            (std::vector<std::string>{".gitignore", ".hidden.c", "a.c", "a.swp", "build/out.c",
                                      "sub/.gitignore", "sub/keep.log", "sub/y.log", "x.log"}));
}

TEST(Walker, DotIgnoreBeatsGitignore) {
  TempTree tree;
  tree.write("d/.gitignore", "*.c\n!dropped.txt\n");
  tree.write("d/.ignore", "!special.c\ndropped.txt\n");
  // A deeper ".gitignore" re-includes over a parent ".gitignore", not over a parent ".ignore".
  tree.write("d/sub/.gitignore", "!sub_kept.c\n!dropped.txt\n");
  for (const char* file : {"plain.c", "special.c", "dropped.txt", "other.txt", "sub/sub_kept.c", "sub/z.c",
                           "sub/dropped.txt"}) {
    tree.write(std::string("d/") + file);
  }
  // "plain.c" is dropped by "*.c". "special.c" is kept, because ".ignore" outranks ".gitignore".
  // "dropped.txt" is dropped by ".ignore" despite "!dropped.txt". "sub/sub_kept.c" comes back over
  // the parent ".gitignore". "sub/dropped.txt" stays dropped by the parent ".ignore".
  EXPECT_EQ(walked_files(tree.path("d")),
            (std::vector<std::string>{"other.txt", "special.c", "sub/sub_kept.c"}));
}

TEST(Walker, DepthFirstInByteOrderWithoutFollowingLinks) {
  TempTree tree;
  for (const char* file : {"ab.c", "a.c", "a-b/x.c", "a/x.c", "B.c", "real/r.c"}) tree.write(std::string("t/") + file);
  std::filesystem::create_directory_symlink(tree.path("t/real"), tree.path("t/linkdir"));
  std::filesystem::create_symlink(tree.path("t/a.c"), tree.path("t/link.c"));
  // The order is byte order per component. 'B' (0x42) comes before 'a'. "a" is a prefix of the
  // other names, so it comes first. '-' (0x2D) comes before '.' (0x2E), which comes before 'b'.
  // Neither "linkdir" nor "link.c" appears: links are neither followed nor listed.
  EXPECT_EQ(walked_files(tree.path("t")),
            (std::vector<std::string>{"B.c", "a/x.c", "a-b/x.c", "a.c", "ab.c", "real/r.c"}));

  // A root with a trailing "/" must still join to "t/B.c" with a single slash. All six .c files
  // count as source files.
  WalkerBuilder builder(tree.path("t") + "/");
  configure_walker(builder, false);
  std::vector<std::string> sources = walk_source_files(builder);
  ASSERT_EQ(sources.size(), 6u);
  EXPECT_EQ(sources.front(), tree.path("t/B.c"));  // the root as given, no doubled "/"
}

TEST(Walker, SourceFilesNeedALanguage) {
  TempTree tree;
  for (const char* file : {"notes.txt", "x.py", "README", "lib.rs"}) tree.write(std::string("s/") + file);
  testing::ScopedCwd cwd(tree.root());
  WalkerBuilder builder(".");
  configure_walker(builder, false);
  // "notes.txt" and "README" have no language and are dropped. The paths keep the "./" of the root
  // as it was given.
  EXPECT_EQ(walk_source_files(builder), (std::vector<std::string>{"./s/lib.rs", "./s/x.py"}));

  // A root that does not exist yields an empty list rather than an error.
  WalkerBuilder missing("no-such-dir");
  configure_walker(missing, false);
  EXPECT_TRUE(walk_source_files(missing).empty());
}

TEST(Walker, ComparePathsByComponents) {
  // Components are compared, not raw bytes. "a" is before "a-b" even though '/' (0x2F) is after
  // '-' (0x2D) byte-wise. "ab" is after "a/z" because the component "ab" is after "a". A prefix
  // such as "a" is before "a/b".
  EXPECT_LT(compare_paths("a/x", "a-b/x"), 0);
  EXPECT_LT(compare_paths("B", "a"), 0);
  EXPECT_LT(compare_paths("a", "a/b"), 0);
  EXPECT_EQ(compare_paths("a/b", "a/b"), 0);
  EXPECT_GT(compare_paths("ab", "a/z"), 0);
}

}  // namespace
}  // namespace vesk
