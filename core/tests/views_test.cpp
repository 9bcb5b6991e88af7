/*
 * Tests the Minimal and Pseudo views and the text steps they rely on. Each view runs on a tree
 * parsed here and is compared with fixture files and small inline cases. widen_to_whole_lines,
 * remove_ranges, normalize_blank_lines and collapse_line_spaces are tested on their own. view_of
 * makes a fresh parser per call and dispatches on View; view_text unwraps the result. The
 * walk-limit tests check that wide trees are walked whole while deep ones are refused with the
 * depth message.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"
#include "transform/minimal.hpp"
#include "transform/parser.hpp"
#include "transform/pseudo.hpp"

namespace vesk {
namespace {

// Selects which view function view_of calls.
enum class View { Minimal, Pseudo };

std::expected<std::string, CoreError> view_of(View view, Language language,
                                              std::string_view source) {
  // A new parser per call, so no parser state carries from one case to the next.
  auto parser = create_language_parser(language);
  EXPECT_TRUE(parser.has_value());
  auto tree = parse_source(**parser, source, language);
  EXPECT_TRUE(tree.has_value());
  return view == View::Minimal ? minimal_view(source, tree->get(), language)
                               : pseudo_view(source, tree->get(), language);
}

std::string view_text(View view, Language language, std::string_view source) {
  auto out = view_of(view, language, source);
  // gtest evaluates the streamed message only when the expectation fails, so out.error() is read
  // only when there is no value. An empty string is returned so the following comparison fails
  // too.
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return out ? *out : std::string();
}

struct FixtureCase {
  Language language;
  const char* file;
};

// Doc comments, comments in bodies (also on a Ruby method's or Python class's first line),
// Go comment runs directly above a declaration and a leading "#!" stay; SQL loses every comment.
TEST(MinimalView, PerLanguageFixtures) {
  constexpr FixtureCase kCases[] = {
      {Language::TypeScript, "comments.ts"}, {Language::Python, "comments.py"},
      {Language::Rust, "comments.rs"},       {Language::Go, "comments.go"},
      {Language::Ruby, "comments.rb"},       {Language::Sql, "comments.sql"},
      {Language::Java, "comments.java"},     {Language::Cpp, "comments.cpp"},
      {Language::Kotlin, "comments.kt"},     {Language::Swift, "comments.swift"},
      {Language::CSharp, "comments.cs"},
  };
  for (const FixtureCase& c : kCases) {
    SCOPED_TRACE(c.file);
    // The expected output sits beside each source in views/, with ".minimal" appended to the file
    // name.
    std::string source = testing::read_fixture(std::string("views/") + c.file);
    std::string expected = testing::read_fixture(std::string("views/") + c.file + ".minimal");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(view_text(View::Minimal, c.language, source), expected);
  }
}

TEST(MinimalView, SmallCases) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  // Leading and trailing comments go with the spaces before them. "#!" is kept only on the first
  // line. A Go comment run is kept only when directly above a declaration; a detached one leaves
  // its blank lines. CRLF becomes LF, and runs of blank lines are cut to two. No final newline is
  // added when the source has none.
  constexpr Case kCases[] = {
      {Language::TypeScript, "// lead\nimport a from 'a';\n", "import a from 'a';\n"},
      {Language::TypeScript, "let x = 1;   // tail\nlet y;\n", "let x = 1;\nlet y;\n"},
      {Language::Python, "x = 1\n# shebang-looking\n#!/bin/sh\n", "x = 1\n"},
      {Language::Python, "#!/usr/bin/env python\nx = 1\n", "#!/usr/bin/env python\nx = 1\n"},
      {Language::Go, "package p\n\n// a\n// b\ntype T int\n", "package p\n\n// a\n// b\ntype T int\n"},
      {Language::Go, "package p\n\n// loose\n\nfunc f() {}\n", "package p\n\n\nfunc f() {}\n"},
      {Language::Go, "package p\n// last\n", "package p\n"},
      {Language::Sql, "SELECT 1; -- x\n", "SELECT 1;\n"},
      {Language::TypeScript, "a();\r\n\r\n\r\n\r\n\r\nb();  \r\n", "a();\n\n\nb();\n"},
      {Language::Rust, "fn f() {}", "fn f() {}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(view_text(View::Minimal, c.language, c.source), c.expected);
  }
}

TEST(TextSteps, WidenToWholeLines) {
  struct Case {
    const char* source;
    ByteRange range;
    ByteRange expected;
  };
  // Ranges are half-open byte offsets. In "  // c\nx", range {2, 6} is "// c" with only spaces
  // before it and an LF after, so it widens to {0, 7}. In the last case, bytes 2–4 are a tab and
  // U+00A0, and the comment at {5, 12} is followed by a space and the LF, giving {2, 14}.
  constexpr Case kCases[] = {
      {"  // c\nx", {2, 6}, {0, 7}},           // alone on its line: the line and its LF go
      {"// c", {0, 4}, {0, 4}},                // last line without LF
      {"x;  // c\ny", {4, 8}, {2, 8}},        // after code: the gap goes, the LF stays
      {"/* c */ x;\n", {0, 7}, {0, 7}},        // code follows: unchanged
      {"a /* c */ b\n", {2, 9}, {2, 9}},       // code on both sides: unchanged
      {"a\n\t\xC2\xA0/* c */ \n", {5, 12}, {2, 14}},  // Unicode white space counts
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(widen_to_whole_lines(c.source, c.range), c.expected);
  }
}

TEST(TextSteps, RemoveRanges) {
  // Overlapping or nested ranges remove their union: {1, 3} ∪ {2, 5} = {1, 5} removes "bcde". In
  // "a\xC3\xA9z", {2, 3} starts inside the two-byte character and is refused; {1, 3} covers it
  // whole.
  EXPECT_EQ(*remove_ranges("abcdef", {}), "abcdef");
  EXPECT_EQ(*remove_ranges("abcdef", {{1, 3}, {2, 5}}), "af");  // overlap: the union
  EXPECT_EQ(*remove_ranges("abcdef", {{1, 5}, {2, 3}}), "af");  // inside an earlier one
  EXPECT_EQ(remove_ranges("abc", {{2, 1}}).error().text(), "Invalid range: start=2 end=1");
  EXPECT_EQ(remove_ranges("abc", {{1, 4}}).error().text(),
            "Range exceeds source length: end=4 len=3");
  EXPECT_EQ(remove_ranges("a\xC3\xA9z", {{2, 3}}).error().text(),
            "Invalid UTF-8 boundary at range [2, 3)");
  EXPECT_EQ(*remove_ranges("a\xC3\xA9z", {{1, 3}}), "az");
}

TEST(TextSteps, NormalizeBlankLines) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The cases show the rules: leading blank lines go, and more than two blank lines in a row
  // become two. Trailing spaces, tabs and CR are stripped, and white-space-only lines become
  // empty. Empty input stays empty, and a lone "\n" is kept.
  constexpr Case kCases[] = {
      {"", ""},
      {"\n", "\n"},
      {"\n\n  \na\n", "a\n"},
      {"a\n\n\n\n\n\nb", "a\n\n\nb"},
      {"a \t\r\nb  \r\n", "a\nb\n"},
      {"a\n  \n\t\nb\n", "a\n\n\nb\n"},
      {"a\xE3\x80\x80\n", "a\n"},  // U+3000 is white space
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_blank_lines(c.text), c.expected);
  }
}

TEST(TextSteps, CollapseLineSpaces) {
  // Runs of spaces inside a line become one space, while leading indentation and the tab run are
  // kept. Trailing white space goes, and a missing final newline is added.
  EXPECT_EQ(collapse_line_spaces("  a   b\t\tc  \n"), "  a b\t\tc\n");
  EXPECT_EQ(collapse_line_spaces("\t x  y"), "\t x y\n");
  EXPECT_EQ(collapse_line_spaces("a \r\n"), "a\n");
}

// A sound tree has fewer nodes than its text has bytes: a file of a hundred thousand comments
// (one node a line) or a generated C file of millions of nodes is walked whole.
TEST(WalkLimits, NodeCountGrowsWithTheSource) {
  // 150000 lines of "#\n" give one comment node per line, far more nodes than the structure views
  // accept. Both views still walk the tree, and since comments are dropped the output is empty.
  std::string comments;
  for (int i = 0; i < 150000; ++i) comments += "#\n";
  for (View view : {View::Minimal, View::Pseudo}) {
    auto passed = view_of(view, Language::Python, comments);
    ASSERT_TRUE(passed.has_value()) << passed.error().message();
    EXPECT_EQ(*passed, "");
  }
}

TEST(WalkLimits, DeepNestingIsRefusedWithoutRecursion) {
  // 100000 nested array brackets go far past the 500-level limit. Both views refuse with the same
  // message, read through text() without the parse prefix.
  std::string deep = "x = " + std::string(100000, '[') + std::string(100000, ']') + ";\n";
  for (View view : {View::Minimal, View::Pseudo}) {
    auto refused = view_of(view, Language::JavaScript, deep);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "Maximum AST depth exceeded: 500 (possible malicious input)");
  }
}

TEST(PseudoView, PerLanguageFixtures) {
  constexpr FixtureCase kCases[] = {
      {Language::TypeScript, "pseudo.ts"}, {Language::JavaScript, "pseudo.js"},
      {Language::Python, "pseudo.py"},     {Language::Rust, "pseudo.rs"},
      {Language::Java, "Pseudo.java"},     {Language::C, "pseudo.c"},
      {Language::Cpp, "pseudo.cpp"},       {Language::CSharp, "pseudo.cs"},
      {Language::Go, "pseudo.go"},         {Language::Ruby, "pseudo.rb"},
      {Language::Kotlin, "pseudo.kt"},     {Language::Swift, "pseudo.swift"},
      {Language::Sql, "pseudo.sql"},
  };
  for (const FixtureCase& c : kCases) {
    SCOPED_TRACE(c.file);
    std::string source = testing::read_fixture(std::string("views/") + c.file);
    // The expected output sits beside each source, with ".pseudo" appended to the file name.
    std::string expected = testing::read_fixture(std::string("views/") + c.file + ".pseudo");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(view_text(View::Pseudo, c.language, source), expected);
  }
}

// Names that spell a keyword, for headers whose first ";" belongs to the declaration, and
// Python's soft keyword "type".
TEST(PseudoView, KeepsNamesAndForHeaders) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  // Names such as data, open, final and type survive. Python drops self and type annotations: "def
  // f(self, x: int) -> int:" becomes "def f(x):". A statement's trailing ";" goes, but the
  // semicolons in a for header stay, and Ruby's bare "private" line is dropped.
  constexpr Case kCases[] = {
      {Language::Kotlin, "fun f(data: String) {}\n", "fun f(data: String) {}\n"},
      {Language::Swift, "let open = 1\n", "let open = 1\n"},
      {Language::Cpp, "int final = 1;\n", "int final = 1\n"},
      {Language::Python, "type P = int\n", "type P = int\n"},
      {Language::Python, "def f(self, x: int) -> int:\n    return x\n",
       "def f(x):\n    return x\n"},
      {Language::TypeScript, "for (let i = 0; i < n; i++) f(i);\n",
       "for (let i = 0; i < n; i++) f(i)\n"},
      {Language::JavaScript, "for (;;) {}\n", "for (;;) {}\n"},
      {Language::C, "void g() { for (int i = 0; i < n; i++) {} }\n",
       "void g() { for (int i = 0; i < n; i++) {} }\n"},
      {Language::Java, "class A { void g() { for (int i = 0; i < 2; i++) {} } }\n",
       "class A { void g() { for (int i = 0; i < 2; i++) {} } }\n"},
      {Language::Ruby, "class A\n  private\n  def f; end\nend\n", "class A\n  def f; end\nend\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(view_text(View::Pseudo, c.language, c.source), c.expected);
  }
}

// Literals, kept comments and doctests are the file's own words: their spacing survives
// while the code around them is still collapsed.
TEST(PseudoView, KeepsLiteralsAndCommentsByteForByte) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  // Code spacing collapses and the trailing ";" goes, while the bytes inside literals, kept
  // comments and docstrings with doctests stay exactly as written. Four blank lines after a
  // multi-line literal become two, while blank lines inside the literal stay.
  constexpr Case kCases[] = {
      {Language::TypeScript, "const a  =  \"x  y\" + `p  ${q}  r` + 'c  d';\n",
       "const a = \"x  y\" + `p  ${q}  r` + 'c  d'\n"},
      {Language::JavaScript, "let s  = 'a   b';\n", "let s = 'a   b'\n"},
      {Language::Python,
       "def f(x):\n    \"\"\"Add.\n\n    >>> f( 1 )  +  2\n    3\n    \"\"\"\n    return  x + \"a  b\"\n",
       "def f(x):\n    \"\"\"Add.\n\n    >>> f( 1 )  +  2\n    3\n    \"\"\"\n    return x + \"a  b\"\n"},
      {Language::Rust, "fn f() { let s  = \"a  b\"; let c = ' '; }\n",
       "fn f() { let s = \"a  b\" let c = ' ' }\n"},
      {Language::Go, "func f() {\n\ts  := \"a  b\" + `c  d`\n}\n",
       "func f() {\n\ts := \"a  b\" + `c  d`\n}\n"},
      {Language::Java, "class A { String s  = \"a  b\"; char c = ' '; }\n",
       "class A { String s = \"a  b\" char c = ' ' }\n"},
      {Language::C, "void f() { char *s  = \"a  b\"; /* keep  this */ }\n",
       "void f() { char *s = \"a  b\" /* keep  this */ }\n"},
      {Language::Cpp, "auto s  = R\"(a  b)\";\n", "auto s = R\"(a  b)\"\n"},
      {Language::CSharp, "class A { string s  = @\"a  b\"; }\n", "class A { string s = @\"a  b\" }\n"},
      {Language::Ruby, "s  = \"a  b\"\n", "s = \"a  b\"\n"},
      {Language::Kotlin, "val s  = \"a  b\"\n", "val s = \"a  b\"\n"},
      {Language::Swift, "let s  = \"a  b\"\n", "let s = \"a  b\"\n"},
      {Language::Sql, "SELECT  'a  b' FROM t;\n", "SELECT 'a  b' FROM t\n"},
      // Literals over several lines keep their trailing spaces and blank lines; the blank
      // lines after them are still cut to two.
      {Language::Python,
       "def f():\n    \"\"\"\n    >>> print('a  ')\n    a  \n    \"\"\"\n"
       "    return \"\"\"x\n\n\n\ny\"\"\"\n\n\n\n\nz  =  1\n",
       "def f():\n    \"\"\"\n    >>> print('a  ')\n    a  \n    \"\"\"\n"
       "    return \"\"\"x\n\n\n\ny\"\"\"\n\n\nz = 1\n"},
      {Language::JavaScript, "const q  = `\nselect  *  \n\n\n\nfrom t`;\n",
       "const q = `\nselect  *  \n\n\n\nfrom t`\n"},
      {Language::Ruby, "s  = <<~EOS\n  x  \n\n\n\n  y\nEOS\n", "s = <<~EOS\n  x  \n\n\n\n  y\nEOS\n"},
      {Language::Kotlin, "val s = \"\"\"\n  a  b  \n\"\"\"\n", "val s = \"\"\"\n  a  b  \n\"\"\"\n"},
      {Language::Swift, "let r  = /a  b/\n", "let r = /a  b/\n"},
      {Language::C, "#define GREETING  \"a  b\"\nint  x;\n", "#define GREETING \"a  b\"\nint x\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(view_text(View::Pseudo, c.language, c.source), c.expected);
  }
  // Without flags nothing is verbatim.
  EXPECT_EQ(collapse_line_spaces("a  'b  c'\n"), "a 'b c'\n");
}

}  // namespace
}  // namespace vesk
