#include "transform/language.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "transform/mode.hpp"

namespace vesk {
namespace {

struct PathCase {
  const char* path;
  std::optional<Language> expected;
};

TEST(LanguageFromPath, Table) {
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
      {"../lib.rs", std::nullopt},
      {"src/../a.rs", std::nullopt},
      {"a/b/..", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"a.mjs", std::nullopt},
      {"a.jsonc", std::nullopt},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(language_from_path(c.path), c.expected) << c.path;
  }
}

TEST(LanguageFromExtension, CaseSensitiveAndExact) {
  EXPECT_EQ(language_from_extension("h"), Language::C);
  EXPECT_EQ(language_from_extension("markdown"), Language::Markdown);
  EXPECT_EQ(language_from_extension("swift"), Language::Swift);
  EXPECT_EQ(language_from_extension(""), std::nullopt);
  EXPECT_EQ(language_from_extension("Py"), std::nullopt);
  EXPECT_EQ(language_from_extension(" ts"), std::nullopt);
}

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
