/*
 * Tests the path from a glob pattern to a list of files. check_glob_pattern refuses patterns that
 * are absolute or contain '..', and split_glob_pattern separates the leading literal directories
 * from the wildcard part. collect_glob_files walks the base and returns the matching paths, or a
 * message saying why there are none. The walk tests build files in a TempTree and enter it with
 * ScopedCwd, so relative patterns resolve inside it. Going by the results, passing true to
 * collect_glob_files takes in files that .gitignore would leave out.
 */
#include "multi/glob_road.hpp"

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace vesk {
namespace {

using testing::ScopedCwd;
using testing::TempTree;

TEST(GlobRoad, RefusesPatternsThatLeaveTheCurrentDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"/src/*.ts",
       "Glob pattern must be relative (cannot start with '/')\nPattern: /src/*.ts\n"
       "Use relative paths like 'src/**/*.ts' instead of '/src/**/*.ts'"},
      {"C:\\src\\*.ts",
       "Glob pattern must be relative (absolute Windows path not allowed)\nPattern: C:\\src\\*.ts\n"
       "Use relative paths like 'src/**/*.ts' instead"},
      {"c:/x/*.ts",
       "Glob pattern must be relative (absolute Windows path not allowed)\nPattern: c:/x/*.ts\n"
       "Use relative paths like 'src/**/*.ts' instead"},
      {"\\\\server\\*.ts",
       "Glob pattern must be relative (UNC path not allowed)\nPattern: \\\\server\\*.ts\n"
       "Use relative paths like 'src/**/*.ts' instead"},
      {"src/../*.ts",
       "Glob pattern cannot contain '..' (parent directory traversal)\nPattern: src/../*.ts\n"
       "This prevents accessing files outside the current directory"},
      {"a..b*",
       "Glob pattern cannot contain '..' (parent directory traversal)\nPattern: a..b*\n"
       "This prevents accessing files outside the current directory"},
      // The first failing check wins.
      {"/../*.ts",
       "Glob pattern must be relative (cannot start with '/')\nPattern: /../*.ts\n"
       "Use relative paths like 'src/**/*.ts' instead of '/src/**/*.ts'"},
  };
  // Both entry points are tried for each pattern, and collect_glob_files must refuse with the same
  // message as check_glob_pattern.
  for (const auto& [pattern, message] : cases) {
    auto checked = check_glob_pattern(pattern);
    ASSERT_FALSE(checked) << pattern;
    EXPECT_EQ(checked.error().message(), message);
    auto collected = collect_glob_files(pattern, false);
    ASSERT_FALSE(collected);
    EXPECT_EQ(collected.error().message(), message);
  }
  // A drive letter with no separator after the colon, as in C:x, is not refused as an absolute
  // Windows path.
  EXPECT_TRUE(check_glob_pattern("C:x/*.ts"));
  EXPECT_TRUE(check_glob_pattern("src/*.ts"));
}

TEST(GlobRoad, SplitsBaseFromGlob) {
  // The base is made of the leading components that hold no wildcard, braces and brackets
  // included, and is '.' when the first component has one. For example, a/b/c?.rs splits before
  // c?.rs, giving a/b and c?.rs.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"src/**/*.ts", "src", "**/*.ts"},
      {"*.py", ".", "*.py"},
      {"a/b/c?.rs", "a/b", "c?.rs"},
      {"a/{x,y}/z", "a", "{x,y}/z"},
      {"[ab]/c", ".", "[ab]/c"},
  };
  for (const auto& [pattern, base, glob] : cases) {
    GlobSplit split = split_glob_pattern(pattern);
    EXPECT_EQ(split.base, base) << pattern;
    EXPECT_EQ(split.glob, glob) << pattern;
  }
}

TEST(GlobRoad, CollectsMatchesInWalkOrder) {
  TempTree tree;
  for (const char* file : {"w/a.py", "w/sub/b.py", "w/sub/c.txt", "w/src/x/y.ts", "w/src/top.ts",
                           "w/src/skip.js", "w/ignored/z.py", "w/notes.txt"}) {
    tree.write(file);
  }
  tree.write("w/.gitignore", "ignored/\n");
  // Patterns now resolve inside w, so the .gitignore at its root applies to the walk.
  ScopedCwd cwd(tree.path("w"));

  // One component with a star crosses directories; paths under base "." keep "./".
  EXPECT_EQ(collect_glob_files("*.py", false).value().paths,
            (std::vector<std::string>{"./a.py", "./sub/b.py"}));
  // With true, the ignored folder's z.py joins the result, ordered as the walk meets it: ignored
  // before sub.
  EXPECT_EQ(collect_glob_files("*.py", true).value().paths,
            (std::vector<std::string>{"./a.py", "./ignored/z.py", "./sub/b.py"}));
  // A literal base is kept as written, with no './' prefix.
  EXPECT_EQ(collect_glob_files("src/**/*.ts", false).value().paths,
            (std::vector<std::string>{"src/top.ts", "src/x/y.ts"}));
  // No language filter on this road.
  EXPECT_EQ(collect_glob_files("*.txt", false).value().paths,
            (std::vector<std::string>{"./notes.txt", "./sub/c.txt"}));
}

TEST(GlobRoad, ExplainsEmptyAndMalformedPatterns) {
  TempTree tree;
  tree.write("w/a.py");
  ScopedCwd cwd(tree.path("w"));
  // The hint about ignore rules comes only when they, or a hidden name, left something out;
  // a repository's own folder does not count.
  EXPECT_EQ(collect_glob_files("*.rs", false).error().message(), "No files found: pattern '*.rs'");
  tree.write("w/.git/HEAD");
  EXPECT_EQ(collect_glob_files("*.rs", false).error().message(), "No files found: pattern '*.rs'");
  tree.write("w/.gitignore", "gen/\n");
  tree.write("w/gen/g.rs");
  // gen/g.rs matches *.rs but sits in an ignored folder, so the hint counts one file.
  EXPECT_EQ(collect_glob_files("*.rs", false).error().message(),
            "No files found: pattern '*.rs'\n"
            "Hint: 1 file(s) the read would take are hidden or ignored. Use --no-ignore to include them.");
  // Names the pattern does not match count for nothing, hidden or ignored as they are.
  tree.write("w/b.txt");
  tree.write("w/.gitignore", "gen/\nb.*\n");
  EXPECT_EQ(collect_glob_files("*.zz", false).error().message(), "No files found: pattern '*.zz'");
  EXPECT_EQ(collect_glob_files("*.zz", true).error().message(), "No files found: pattern '*.zz'");
  tree.write("w/.hidden/c.zz");
  tree.write("w/gen/d.zz");
  // c.zz under a hidden folder and d.zz under the ignored gen both match, which gives the count of
  // 2; b.txt is ignored but does not match *.zz.
  EXPECT_EQ(collect_glob_files("*.zz", false).error().message(),
            "No files found: pattern '*.zz'\n"
            "Hint: 2 file(s) the read would take are hidden or ignored. Use --no-ignore to include them.");
  EXPECT_EQ(collect_glob_files("*.rs", true).value().paths,
            (std::vector<std::string>{"./gen/g.rs"}));
  // With ignores off and nothing matching, no hint is added.
  EXPECT_EQ(collect_glob_files("*.go", true).error().message(), "No files found: pattern '*.go'");
  // A base that cannot be read is the cause, whatever the rules.
  EXPECT_EQ(collect_glob_files("missing/*.py", false).error().message(),
            "No files found: pattern 'missing/*.py'\nCannot read directory 'missing': No such file or directory");
  // a.py exists but is a file, so reading it as a base fails with the system's own reason.
  EXPECT_EQ(collect_glob_files("a.py/*.py", true).error().message(),
            "No files found: pattern 'a.py/*.py'\nCannot read directory 'a.py': Not a directory");
  // A malformed glob after the base is reported as invalid, with GlobMatcher's message, rather
  // than as no files found.
  EXPECT_EQ(collect_glob_files("src/[ab", false).error().message(),
            "Invalid glob pattern 'src/[ab': unclosed character class; missing ']'");
}

}  // namespace
}  // namespace vesk
