/*
 * Checks GlobMatcher's pattern language as tables. Each glob goes through GlobMatcher::compile,
 * which yields either a matcher or an error text. The first test expects every glob to compile and
 * compares the matcher's verdict on one path. The second expects compiling to fail and compares
 * the error message word for word.
 */
#include "multi/glob_matcher.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// One row of the table: a glob, a path tried against it, and whether the path must match.
struct GlobCase {
  const char* glob;
  const char* path;
  bool matches;
};

TEST(GlobMatcher, DefaultSyntax) {
  const GlobCase cases[] = {
      // "*" and "?" cross "/".
      {"*.ts", "a.ts", true},
      {"*.ts", "src/deep/a.ts", true},
      {"*.ts", "a.tsx", false},
      {"a?c", "a/c", true},
      {"a?c", "abbc", false},
      {"?", "\xC3\xA9", true},  // one character, not one byte
      // "**" as a whole component.
      {"**", "any/thing", true},
      {"**/*.rs", "main.rs", true},
      {"**/*.rs", "a/b/main.rs", true},
      {"src/**", "src/a/b", true},
      {"src/**", "src", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"a**b", "a/x/b", true},  // not a whole component: two plain stars
      // Classes.
      {"[abc].c", "b.c", true},
      {"[!abc].c", "b.c", false},
      {"[^abc].c", "d.c", true},
      {"[a-c]x", "bx", true},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      // Alternatives.
      {"*.{ts,tsx}", "a.tsx", true},
      {"*.{ts,tsx}", "a.js", false},
      {"{src,lib}/**/*.c", "lib/x/y.c", true},
      {"{a,{b,c}}", "c", true},
      {"a,b", "a,b", true},
      // Escapes and regex metacharacters stay literal.
      {"\\*.c", "*.c", true},
      {"\\*.c", "x.c", false},
      {"a+b(c).$", "a+b(c).$", true},
      {"a.c", "abc", false},
  };
  for (const GlobCase& c : cases) {
    auto matcher = GlobMatcher::compile(c.glob);
    // ASSERT stops the test at the first glob that fails to compile, before the matcher is
    // dereferenced, and prints the compile error beside the glob.
    ASSERT_TRUE(matcher) << c.glob << ": " << matcher.error();
    EXPECT_EQ(matcher->matches(c.path), c.matches) << "glob '" << c.glob << "' path '" << c.path << "'";
  }
}

// Each malformed glob names its own fault, and the brace cases also suggest escaping the brace
// inside a class.
TEST(GlobMatcher, MalformedGlobsSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"[abc", "unclosed character class; missing ']'"},
      {"{a,b", "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
      {"a}", "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
      {"abc\\", "dangling '\\'"},
      {"[z-a]", "invalid range; 'z' > 'a'"},
  };
  for (const auto& [glob, message] : cases) {
    auto matcher = GlobMatcher::compile(glob);
    // Each glob here must be refused; the message is then compared exactly, hints included.
    ASSERT_FALSE(matcher) << glob;
    EXPECT_EQ(matcher.error(), message);
  }
}

}  // namespace
}  // namespace vesk
