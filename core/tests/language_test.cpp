/*
 * Checks how a file path, and for ".h" files the file's text, selects a Language, along with the
 * names and comment markers each language and mode carries. language_from_path looks only at the
 * last extension of the final path component and matches it exactly, case included.
 * language_of_file uses that result, except that a ".h" name is settled as C or C++ by reading the
 * code. language_told_by_text reports which paths take that text-based route.
 */
#include "transform/language.hpp"
#include "transform/header_language.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "transform/mode.hpp"

namespace vesk {
namespace {

// The expected value std::nullopt means no language is recognized for the path.
struct PathCase {
  const char* path;
  std::optional<Language> expected;
};

TEST(LanguageFromPath, Table) {
  // Covers the edge cases: case matters ("README.MD", "a.TS"), a name that is only an extension
  // (".ts") or has none gives nothing, only the last extension counts ("archive.tar.gz"), a
  // trailing slash still reads the component before it, and ".." segments are passed over.
  const PathCase cases[] = {
      {"src/app.test.ts", Language::TypeScript},
      {"a.tsx", Language::TypeScript},
      {"a.jsx", Language::JavaScript},
      {"x.h", Language::C},
      {"x.hh", Language::Cpp},
      {"notes.md", Language::Markdown},
      {"doc.markdown", Language::Markdown},
      {"c.yml", Language::Yaml},
      {"x/.config.json", Language::Json},
      {"/a/b.c/", Language::C},
      {"./a.py", Language::Python},
      {"a//b.rs", Language::Rust},
      {"Cargo.toml", Language::Toml},
      {"a.kts", Language::Kotlin},
      {"q.sql", Language::Sql},
      {"README.MD", std::nullopt},
      {"a.TS", std::nullopt},
      {".ts", std::nullopt},
      {"dir/.bashrc", std::nullopt},
      {"Makefile", std::nullopt},
      {".gitignore", std::nullopt},
      {"archive.tar.gz", std::nullopt},
      {"trailing.", std::nullopt},
      {"../lib.rs", Language::Rust},
      {"src/../a.rs", Language::Rust},
      {"../../a/m.go", Language::Go},
      {"/abs/sub/../m.ts", Language::TypeScript},
      {"a/b/..", std::nullopt},
      {"..", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"a.jsonc", std::nullopt},
      // Module-system extensions are the languages they spell.
      {"bin/cli.mjs", Language::JavaScript},
      {"config.cjs", Language::JavaScript},
      {"src/index.mts", Language::TypeScript},
      {"src/index.cts", Language::TypeScript},
      {"a.MJS", std::nullopt},
  };
  for (const PathCase& c : cases) {
    // Streaming c.path makes a failure name the row that broke.
    EXPECT_EQ(language_from_path(c.path), c.expected) << c.path;
  }
}

// A ".h" header is C++ when its code uses a construct C does not have.
TEST(LanguageOfFile, HeadersAreCOrCppByTheirText) {
  struct Case {
    const char* text;
    Language expected;
  };
  // Each C++ marker (template, namespace, class, access specifier, "::") has C counterparts where
  // the same word sits in a comment, string, directive, continued macro or attribute, or is used
  // as a plain C identifier.
  const Case cases[] = {
      {"int add(int a, int b);\n", Language::C},
      {"template <typename T> T max(T a, T b);\n", Language::Cpp},
      {"template<class T>\nstruct S;\n", Language::Cpp},
      {"namespace app {\nint f();\n}\n", Language::Cpp},
      {"namespace {\nint f();\n}\n", Language::Cpp},
      {"class Widget;\n", Language::Cpp},
      {"struct S {\n public:\n  int x;\n};\n", Language::Cpp},
      {"std::size_t size();\n", Language::Cpp},
      {"void A::f();\n", Language::Cpp},
      // What C headers hold: the C++ guard, and words only in comments, strings, directives
      // and attributes.
      {"#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void);\n", Language::C},
      {"/* template <typename T> */\n// class Widget;\nint f(void);\n", Language::C},
      {"const char* s = \"std::string\";\nchar c = ':';\n", Language::C},
      {"#define NS std::\n#include <cstdio>\nint f(void);\n", Language::C},
      {"#define LONG_MACRO a \\\n  std::b\nint f(void);\n", Language::C},
      {"[[gnu::always_inline]] static inline int f(void);\n", Language::C},
      // The words as C names: a member called class, a label, a ternary.
      {"int class;\nint x = a ? b : c;\nint (*public)(void);\n", Language::C},
      {"int f(int c) { return c ? 1 : 0; }\n", Language::C},
  };
  for (const Case& c : cases) {
    // The path stays the same for every row, so only the text can change the result.
    EXPECT_EQ(language_of_file("include/x.h", c.text), c.expected) << c.text;
  }
  // Only ".h" is decided by its text; other names keep their language.
  EXPECT_EQ(language_of_file("x.c", "class A {};"), Language::C);
  EXPECT_EQ(language_of_file("x.hpp", "int f(void);"), Language::Cpp);
  EXPECT_EQ(language_of_file("x.py", "class A:\n  pass\n"), Language::Python);
  EXPECT_EQ(language_of_file("Makefile", "std::x"), std::nullopt);
  // For these two paths, ".h" asks for the text and ".hpp" does not.
  EXPECT_TRUE(language_told_by_text("a/b.h"));
  EXPECT_FALSE(language_told_by_text("a/b.hpp"));
}

// The argument carries no leading dot and must match exactly: an empty string, a different case or
// a leading space each give std::nullopt.
TEST(LanguageFromExtension, CaseSensitiveAndExact) {
  EXPECT_EQ(language_from_extension("h"), Language::C);
  EXPECT_EQ(language_from_extension("markdown"), Language::Markdown);
  EXPECT_EQ(language_from_extension("swift"), Language::Swift);
  EXPECT_EQ(language_from_extension(""), std::nullopt);
  EXPECT_EQ(language_from_extension("Py"), std::nullopt);
  EXPECT_EQ(language_from_extension(" ts"), std::nullopt);
}

// Debug names spell the enumerator, display names give the familiar form, and a comment marker may
// have a suffix as well as a prefix. Mode CLI names are case-sensitive.
TEST(Language, NamesAndMarkers) {
  EXPECT_EQ(language_debug_name(Language::Cpp), "Cpp");
  EXPECT_EQ(language_debug_name(Language::CSharp), "CSharp");
  EXPECT_EQ(language_debug_name(Language::Sql), "Sql");
  EXPECT_EQ(language_display_name(Language::Cpp), "C++");
  EXPECT_EQ(language_display_name(Language::Json), "JSON");
  EXPECT_EQ(language_comment_marker(Language::Markdown).suffix, " -->");
  EXPECT_EQ(language_comment_marker(Language::Sql).prefix, "--");
  EXPECT_EQ(language_comment_marker(Language::Toml).prefix, "#");
  EXPECT_EQ(mode_debug_name(Mode::Structure), "Structure");
  EXPECT_EQ(mode_from_cli_name("pseudo"), Mode::Pseudo);
  EXPECT_EQ(mode_from_cli_name("Pseudo"), std::nullopt);
}

}  // namespace
}  // namespace vesk
