#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// The order is fixed: every per-language table of the engine follows it.
enum class Language : std::uint8_t {
  TypeScript,
  JavaScript,
  Python,
  Rust,
  Go,
  Java,
  Markdown,
  Json,
  Yaml,
  C,
  Cpp,
  Toml,
  CSharp,
  Ruby,
  Sql,
  Kotlin,
  Swift,
};

inline constexpr std::size_t kLanguageCount = 17;

inline constexpr std::array<Language, kLanguageCount> kAllLanguages = {
    Language::TypeScript, Language::JavaScript, Language::Python, Language::Rust,
    Language::Go,         Language::Java,       Language::Markdown, Language::Json,
    Language::Yaml,       Language::C,          Language::Cpp,    Language::Toml,
    Language::CSharp,     Language::Ruby,       Language::Sql,    Language::Kotlin,
    Language::Swift,
};

struct CommentMarker {
  std::string_view prefix;
  std::string_view suffix;
};

// Variant name, used in diagnostics and cache keys ("Cpp", "CSharp").
std::string_view language_debug_name(Language language);
// User-facing name ("C++", "C#", "JSON").
std::string_view language_display_name(Language language);
CommentMarker language_comment_marker(Language language);
// JSON, YAML and TOML have no grammar and take the key-skeleton road.
bool is_data_language(Language language);

std::optional<Language> language_from_extension(std::string_view extension);

// How a language's text is written where one grammar cannot read both forms: TypeScript with
// JSX elements (".tsx") reads "<T>x" as an element, plain TypeScript as a type assertion.
enum class Dialect : std::uint8_t { Plain, Jsx };

// Jsx for a ".tsx" path, Plain for anything else (the JavaScript grammar reads JSX anyway).
Dialect dialect_from_path(std::string_view path);

// The language of the extension of the path's last component: the text after its last ".",
// none for a name whose only "." is its first character, or for a path ending in a folder.
std::optional<Language> language_from_path(std::string_view path);

}  // namespace vesk
