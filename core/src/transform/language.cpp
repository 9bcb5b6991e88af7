/*
 * Maps each Language to its names, extensions and comment marker through one constexpr table, and
 * maps extensions and paths back to a Language by scanning that table. info() reaches a row by the
 * enum's integer value, and language_from_extension answers kAllLanguages[i] for row i, so the
 * rows, the enum and kAllLanguages must keep one order. A path's last meaningful component gives
 * the text after its last dot to the extension search.
 */
#include "transform/language.hpp"

#include <vector>

namespace vesk {
namespace {

struct LanguageInfo {
  std::string_view debug_name;
  std::string_view display_name;
  std::array<std::string_view, 6> extensions;  // empty entries end the list
  CommentMarker comment;
};

// Rows are searched first to last, so an extension listed in two rows would resolve to the earlier
// one.
constexpr std::array<LanguageInfo, kLanguageCount> kLanguageTable = {{
    // ES modules and CommonJS files name their module system in the extension.
    {"TypeScript", "TypeScript", {"ts", "tsx", "mts", "cts"}, {"//", ""}},
    {"JavaScript", "JavaScript", {"js", "jsx", "mjs", "cjs"}, {"//", ""}},
    {"Python", "Python", {"py", "pyi"}, {"#", ""}},
    {"Rust", "Rust", {"rs"}, {"//", ""}},
    {"Go", "Go", {"go"}, {"//", ""}},
    {"Java", "Java", {"java"}, {"//", ""}},
    {"Markdown", "Markdown", {"md", "markdown"}, {"<!--", " -->"}},
    {"Json", "JSON", {"json"}, {"//", ""}},
    {"Yaml", "YAML", {"yaml", "yml"}, {"#", ""}},
    {"C", "C", {"c", "h"}, {"//", ""}},
    {"Cpp", "C++", {"cc", "hh", "cpp", "cxx", "hpp", "hxx"}, {"//", ""}},
    {"Toml", "TOML", {"toml"}, {"#", ""}},
    {"CSharp", "C#", {"cs"}, {"//", ""}},
    {"Ruby", "Ruby", {"rb"}, {"#", ""}},
    {"Sql", "SQL", {"sql"}, {"--", ""}},
    {"Kotlin", "Kotlin", {"kt", "kts"}, {"//", ""}},
    {"Swift", "Swift", {"swift"}, {"//", ""}},
}};

const LanguageInfo& info(Language language) {
  return kLanguageTable[static_cast<std::size_t>(language)];
}

}  // namespace

std::string_view language_debug_name(Language language) { return info(language).debug_name; }
std::string_view language_display_name(Language language) { return info(language).display_name; }
CommentMarker language_comment_marker(Language language) { return info(language).comment; }

bool is_data_language(Language language) {
  return language == Language::Json || language == Language::Yaml || language == Language::Toml;
}

std::optional<Language> language_from_extension(std::string_view extension) {
  if (extension.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    for (std::string_view known : kLanguageTable[i].extensions) {
      if (!known.empty() && known == extension) return kAllLanguages[i];
    }
  }
  return std::nullopt;
}

Dialect dialect_from_path(std::string_view path) {
  // The match is case-sensitive, so "App.TSX" gets Plain.
  return path.ends_with(".tsx") ? Dialect::Jsx : Dialect::Plain;
}

std::optional<Language> language_from_path(std::string_view path) {
  // The last component names the file, however the folders before it are spelled
  // ("../m.py", "a/../m.py"); empty and "." components do not count, and a path ending in
  // ".." names a folder.
  std::string_view last;
  std::size_t pos = 0;
  // "<=" lets the piece after the last "/" be read as well. For "src//m.py" the pieces are "src",
  // "" and "m.py"; the empty one is skipped and last ends as "m.py".
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view component = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty() || component == ".") continue;
    last = component;
  }
  if (last.empty() || last == "..") return std::nullopt;
  std::size_t dot = last.rfind('.');
  // rfind takes only the final suffix: "x.d.ts" gives "ts". A dot at 0, as in ".eslintrc", gives
  // none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return language_from_extension(last.substr(dot + 1));
}

}  // namespace vesk
