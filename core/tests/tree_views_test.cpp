#include "transform/tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

std::string view_of(std::string_view source, Language language, Mode mode,
                    std::optional<std::size_t> max_lines = std::nullopt) {
  TransformConfig config;
  config.mode = mode;
  config.max_lines = max_lines;
  auto text = transform(source, language, config);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  return text ? *text : std::string();
}

struct Fixture {
  Language language;
  const char* file;
};

// One small real file per tree-sitter language; beside each, its expected views
// (<file>.structure, <file>.signatures, <file>.types).
constexpr Fixture kFixtures[] = {
    {Language::TypeScript, "sample.ts"}, {Language::JavaScript, "sample.js"},
    {Language::Python, "sample.py"},     {Language::Rust, "sample.rs"},
    {Language::Go, "sample.go"},         {Language::Java, "Sample.java"},
    {Language::Markdown, "sample.md"},   {Language::C, "sample.c"},
    {Language::Cpp, "sample.cpp"},       {Language::CSharp, "sample.cs"},
    {Language::Ruby, "sample.rb"},       {Language::Sql, "sample.sql"},
    {Language::Kotlin, "sample.kt"},     {Language::Swift, "sample.swift"},
};

TEST(TreeViews, EachLanguageFixtureGivesItsExpectedViews) {
  for (const Fixture& fixture : kFixtures) {
    std::string file = std::string("views/") + fixture.file;
    std::string source = testing::read_fixture(file);
    ASSERT_FALSE(source.empty()) << file;
    for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Types}) {
      SCOPED_TRACE(file + " " + std::string(mode_cli_name(mode)));
      std::string expected = testing::read_fixture(file + "." + std::string(mode_cli_name(mode)));
      EXPECT_EQ(view_of(source, fixture.language, mode), expected);
    }
  }
}

TEST(TreeViews, DataLanguagesAreRefused) {
  struct Case {
    Mode mode;
    const char* word;
  };
  for (Language language : {Language::Json, Language::Yaml, Language::Toml}) {
    for (Case c : {Case{Mode::Structure, "structure"}, Case{Mode::Signatures, "signature"},
                   Case{Mode::Types, "type"}}) {
      TransformConfig config;
      config.mode = c.mode;
      auto text = transform_tree("{}", nullptr, language, config);
      ASSERT_FALSE(text.has_value());
      EXPECT_EQ(text.error().kind(), CoreError::Kind::ParseError);
      EXPECT_EQ(text.error().message(),
                "Failed to parse source code: Language " +
                    std::string(language_debug_name(language)) +
                    " does not support tree-sitter " + c.word + " transformation");
    }
  }
}

TEST(StructureView, KeepsHeadersAndTheSpaceBeforeTheBody) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      // The placeholder brings its own space, so two stand between ")" and "{".
      {Language::TypeScript, "function f(a: number) {\n  return a;\n}\nf(1);\n",
       "function f(a: number)  { /* ... */ }\nf(1);\n"},
      // A class is no declaration: its braces stay, each method body goes.
      {Language::TypeScript, "class A {\n  m() { return 1; }\n  n() {\n    return 2;\n  }\n}\n",
       "class A {\n  m()  { /* ... */ }\n  n()  { /* ... */ }\n}\n"},
      // An arrow function passed as an argument is collapsed in place.
      {Language::JavaScript, "run(() => {\n  go();\n}, 5);\n", "run(() =>  { /* ... */ }, 5);\n"},
      // Only the outermost body is replaced.
      {Language::JavaScript, "function a() {\n  function b() {\n    return 1;\n  }\n}\n",
       "function a()  { /* ... */ }\n"},
      // Declarations without a body stay as written.
      {Language::JavaScript, "const f = (x) => x + 1;\n", "const f = (x) => x + 1;\n"},
      {Language::Java, "abstract class A {\n  abstract void f();\n  A() { init(); }\n}\n",
       "abstract class A {\n  abstract void f();\n  A() { init(); }\n}\n"},
      // In Python the body starts at its first statement.
      {Language::Python, "def f(x):\n    return x\n", "def f(x):\n     { /* ... */ }\n"},
      // Multi-byte text around a body is copied whole.
      {Language::Go, "// é\nfunc f() {\n\tprintln(\"ü\")\n} // ß\n",
       "// é\nfunc f()  { /* ... */ } // ß\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(view_of(c.source, c.language, Mode::Structure), c.expected);
  }
}

TEST(SignaturesView, ListsHeadersInDocumentOrder) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {Language::TypeScript, "const x = 1;\n", ""},
      // What a JavaScript or TypeScript function's body declares is its own.
      {Language::TypeScript,
       "function outer(a: string): void {\n  const g = (b: number) => b * 2;\n  function inner() {}\n}\n",
       "function outer(a: string): void"},
      // Python's nested functions stay, under the one they belong to.
      {Language::Python, "def outer():\n    def inner():\n        pass\n",
       "def outer():\n    def inner():"},
      // Inner line breaks and indentation of a header stay; only the ends are trimmed.
      {Language::Python, "def f(\n    a,\n    b,\n):\n    pass\n", "def f(\n    a,\n    b,\n):"},
      // Unicode white space is trimmed too (U+3000 before the function).
      {Language::JavaScript, "\xE3\x80\x80" "function f() {}\n", "function f()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(view_of(c.source, c.language, Mode::Signatures), c.expected);
  }
}

TEST(TypesView, CutsClassesAndSkipsNestedDefinitions) {
  struct Case {
    Language language;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {Language::Python, "x = 1\n", ""},
      {Language::TypeScript, "type A = 1;\ntype B = 2;\n", "type A = 1;\n\ntype B = 2;"},
      // A class nested in a cut class is listed after it, at its own column.
      {Language::Python, "class A(Base):\n    class B:\n        pass\n", "class A(Base):\n\n    class B:"},
      // A struct without members is a forward declaration or a use.
      {Language::C, "struct s;\nstruct s *p;\nstruct t { int a; };\n", "struct t { int a; }"},
      // Only C and C++ enums and structs need members; a class without a body is whole.
      {Language::Cpp, "class Fwd;\nenum E : int;\n", "class Fwd"},
      // A provided or default method reads as its declaration: its body is code.
      {Language::Rust, "trait T {\n    fn a(&self) -> i32 {\n        1\n    }\n    fn b(&self);\n}\n",
       "trait T {\n    fn a(&self) -> i32;\n    fn b(&self);\n}"},
      {Language::Java, "interface I {\n  default int a() { return 1; }\n  int b();\n}\n",
       "interface I {\n  default int a();\n  int b();\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(view_of(c.source, c.language, Mode::Types), c.expected);
  }
}

TEST(MarkdownOutline, LevelsPerModeAndFencedLines) {
  const std::string doc =
      "# A\n\ntext\n\n## B\n\n```\n# not a heading\n```\n\n#### C\n\nD\n---\n";
  EXPECT_EQ(view_of(doc, Language::Markdown, Mode::Structure), "# A\n## B\nD\n---");
  EXPECT_EQ(view_of(doc, Language::Markdown, Mode::Signatures), "# A\n## B\n#### C\nD\n---");
  EXPECT_EQ(view_of(doc, Language::Markdown, Mode::Types), "# A\n## B\n#### C\nD\n---");
  EXPECT_EQ(view_of("no headings here\n", Language::Markdown, Mode::Structure), "");
  EXPECT_EQ(view_of("# A\r\n## B", Language::Markdown, Mode::Structure), "# A\n## B");
}

TEST(MarkdownOutline, MaxLinesKeepsWholeHeadings) {
  // One heading per line, so the cut keeps the first two headings whole.
  const std::string doc = "# A\n\nx\n\n## B\n\ny\n\n## C\n\n## D\n";
  EXPECT_EQ(view_of(doc, Language::Markdown, Mode::Structure, 3),
            "# A\n## B\n<!-- ... (2 lines truncated) -->");
  // A setext heading is one span of two lines: the two one-line headings fit in its place.
  EXPECT_EQ(view_of("Title\n=====\n\n# B\n\n# C\n", Language::Markdown, Mode::Structure, 3),
            "<!-- ... (2 lines truncated) -->\n# B\n# C");
}

TEST(MaxLines, SpansFollowTheView) {
  // Types: a three-line definition, a blank separator, a one-line definition.
  const std::string types = "interface P {\n  x: number;\n}\ntype Q = 1;\n";
  // Both definitions are named: the small one whole, the other with the lines left.
  EXPECT_EQ(view_of(types, Language::TypeScript, Mode::Types, 4),
            "interface P {\n  x: number;\n// ... (2 lines truncated)\ntype Q = 1;");
  EXPECT_EQ(view_of(types, Language::TypeScript, Mode::Types, 5),
            "interface P {\n  x: number;\n}\n\ntype Q = 1;");
  EXPECT_EQ(view_of(types, Language::TypeScript, Mode::Types),
            "interface P {\n  x: number;\n}\n\ntype Q = 1;");

  // Structure: imports (3 lines), a class of 40 lines whose method body is collapsed,
  // an interface (5) and a function whose header spans 6 lines, cut to 20 lines: the class's
  // header and its method, the interface and the function fit whole (each a declaration), then
  // the imports and the fields the lines left hold.
  std::string source = "import a from \"a\";\nimport b from \"b\";\nimport c from \"c\";\n";
  source += "class K {\n  m() {\n    one();\n    two();\n  }\n";
  for (int i = 0; i < 37; ++i) source += "  f" + std::to_string(i) + " = 0;\n";
  source += "}\n";
  const std::string interface_text = "interface I {\n  a: 1;\n  b: 2;\n  c: 3;\n}\n";
  const std::string function_head =
      "function f(\n  a: number,\n  b: number,\n  c: number,\n  d: number,\n): number";
  source += interface_text + function_head + " {\n  return a;\n}\n";
  const std::string expected =
      "import a from \"a\";\nimport b from \"b\";\nimport c from \"c\";\nclass K {\n"
      "  m()  { /* ... */ }\n  f0 = 0;\n  f1 = 0;\n// ... (36 lines truncated)\n" +
      interface_text + function_head + "  { /* ... */ }\n";
  EXPECT_EQ(view_of(source, Language::TypeScript, Mode::Structure, 20), expected);
  EXPECT_EQ(view_of(source, Language::TypeScript, Mode::Structure, 54).size(),
            view_of(source, Language::TypeScript, Mode::Structure).size());
}

}  // namespace
}  // namespace vesk
