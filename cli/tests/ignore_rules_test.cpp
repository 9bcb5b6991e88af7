/*
 * Table-driven checks that IgnoreRules follows gitignore semantics: each case parses one rules
 * text, matches one path given as directory or not, and expects Ignore, Keep or NoMatch. The rows
 * cover names without a slash, last-match-wins negation, anchoring, directory-only rules, "**",
 * classes and "?", escapes, comments, trailing spaces, CRLF, a byte-order mark and a last line
 * with no newline. A second test checks that texts holding only blanks and comments parse to no
 * rules.
 */
#include "multi/ignore_rules.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// One row: a whole .gitignore text, a path relative to that file's folder, whether the path is a
// directory, and the verdict expected.
struct RuleCase {
  const char* rules;
  const char* path;
  bool is_dir;
  IgnoreVerdict expected;
};

// Short aliases keep each table row on one line.
constexpr IgnoreVerdict kIgnore = IgnoreVerdict::Ignore;
constexpr IgnoreVerdict kKeep = IgnoreVerdict::Keep;
constexpr IgnoreVerdict kNone = IgnoreVerdict::NoMatch;

// Rows sharing a rules text differ only in the path, so each group shows both sides of one rule;
// e.g. "logs/" ignores the directory logs but not a file named logs.
TEST(IgnoreRules, MatchesLikeGit) {
  const RuleCase cases[] = {
      // A name without "/" matches the last component at any depth.
      {"*.o\n", "a/b/c.o", false, kIgnore},
      {"build\n", "x/build", true, kIgnore},
      // The last matching rule wins; negation re-includes.
      {"*\n!*.c\n", "main.c", false, kKeep},
      {"*\n!*.c\n", "main.h", false, kIgnore},
      {"!*.c\n*\n", "main.c", false, kIgnore},
      // Anchoring: a "/" anywhere but at the end anchors to the file's directory.
      {"doc/frotz\n", "doc/frotz", false, kIgnore},
      {"doc/frotz\n", "a/doc/frotz", false, kNone},
      {"/top\n", "top", false, kIgnore},
      {"/top\n", "sub/top", false, kNone},
      // "*" does not cross "/" in anchored rules.
      {"/*\n", "sub/file", false, kNone},
      {"/*\n!/*/\n", "sub", true, kKeep},
      {"/*\n!/*/\n", "file", false, kIgnore},
      // Directory-only rules.
      {"logs/\n", "logs", true, kIgnore},
      {"logs/\n", "logs", false, kNone},
      {"logs/*\n!logs/keep.txt\n", "logs/keep.txt", false, kKeep},
      {"logs/*\n!logs/keep.txt\n", "logs/other.txt", false, kIgnore},
      // "**".
      {"a/**/b\n", "a/b", false, kIgnore},
      {"a/**/b\n", "a/x/y/b", false, kIgnore},
      {"a/**/b\n", "a/xb", false, kNone},
      {"foo/**\n", "foo/x/y", false, kIgnore},
      {"foo/**\n", "foo", true, kNone},
      {"**/bar\n", "bar", false, kIgnore},
      {"**/bar\n", "x/y/bar", false, kIgnore},
      {"a**b/c\n", "axyb/c", false, kIgnore},
      {"a**/c\n", "ax/y/c", false, kIgnore},  // literal front split off, as git does
      // Classes and "?".
      {"file[0-9].txt\n", "file7.txt", false, kIgnore},
      {"file[!0-9].txt\n", "file7.txt", false, kNone},
      {"file[[:upper:]]\n", "fileQ", false, kIgnore},
      {"?.c\n", "x.c", false, kIgnore},
      {"/a?b\n", "a/b", false, kNone},
      // Escapes, comments, trailing spaces, CRLF.
      {"# comment\n", "# comment", false, kNone},
      {"\\#x\n", "#x", false, kIgnore},
      {"\\!x\n", "!x", false, kIgnore},
      {"trail  \n", "trail", false, kIgnore},
      {"trail  \n", "trail ", false, kNone},
      {"foo\\ \n", "foo ", false, kIgnore},
      {"foo\\ \n", "foo", false, kNone},
      {"crlf\r\nother\r\n", "crlf", false, kIgnore},
      {"crlf\r\nother\r\n", "other", false, kIgnore},
      {"\xEF\xBB\xBF" "bom\n", "bom", false, kIgnore},
      {"last-line-no-newline", "last-line-no-newline", false, kIgnore},
  };
  // Each case parses its own text afresh, so rows share no state; the message names the rules and
  // path of a failing row.
  for (const RuleCase& c : cases) {
    EXPECT_EQ(IgnoreRules::parse(c.rules).match(c.path, c.is_dir), c.expected)
        << "rules '" << c.rules << "' path '" << c.path << "'";
  }
}

TEST(IgnoreRules, BlankAndCommentOnlyFilesAreEmpty) {
  EXPECT_TRUE(IgnoreRules::parse("\n# x\n\n").empty());
  EXPECT_TRUE(IgnoreRules::parse("").empty());
}

}  // namespace
}  // namespace vesk
