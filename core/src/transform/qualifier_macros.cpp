#include "transform/qualifier_macros.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ranges>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "transform/c_text.hpp"
#include "transform/macro_lines.hpp"

namespace vesk {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// How deep macros that name macros are followed ("#define SQLITE_STDCALL SQLITE_APICALL").
constexpr int kNestedMacroSteps = 8;

// Words a declaration may start with that name no type.
constexpr std::array<std::string_view, 22> kQualifierWords = {
    "static",     "extern",       "inline",        "__inline",   "__inline__",   "__forceinline",
    "const",      "volatile",     "register",      "restrict",   "__restrict",   "__restrict__",
    "_Noreturn",  "_Thread_local", "thread_local", "__thread",   "__extension__", "__cdecl",
    "__stdcall",  "__fastcall",   "__thiscall",    "__vectorcall"};

// Whether `word` is one of them; most words a line starts with are too short or too long to.
bool is_qualifier_word(std::string_view word) {
  constexpr auto kSizes =
      std::ranges::minmax(kQualifierWords | std::views::transform(&std::string_view::size));
  return word.size() >= kSizes.min && word.size() <= kSizes.max &&
         std::ranges::find(kQualifierWords, word) != kQualifierWords.end();
}

// Qualifiers that take their arguments in parentheses.
constexpr std::array<std::string_view, 2> kQualifierCalls = {"__attribute__", "__declspec"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool starts_a_name(char c) { return is_word_char(c) && !(c >= '0' && c <= '9'); }

// "SQLITE_PRIVATE": a type name such as "DWORD" or "FILE" has no underscore.
bool has_macro_shape(std::string_view word) {
  return word.find('_') != kNone && is_macro_name_line(word);
}

// What the "#define" lines of one macro say.
struct Definitions {
  bool qualifying = true;                // every body read is made of qualifiers
  std::vector<std::string_view> macros;  // the macros those bodies name
};

// Where the parentheses that open at `at` close (after the ")"), or kNone.
std::size_t after_parentheses(std::string_view text, std::size_t at) {
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '(') {
      ++depth;
    } else if (text[at] == ')' && --depth == 0) {
      return at + 1;
    }
  }
  return kNone;
}

// Whether a definition's body (what follows its name, continuation lines included) is only
// qualifiers and macros, which are added to `definitions`.
bool read_body(std::string_view body, Definitions& definitions) {
  for (std::size_t at = 0; at < body.size();) {
    const char c = body[at];
    if (is_blank(c) || c == '\\' || c == '\n') {  // a continuation is a blank
      ++at;
    } else if (body.substr(at).starts_with("//")) {
      return true;
    } else if (body.substr(at).starts_with("/*")) {
      const std::size_t close = body.find("*/", at + 2);
      if (close == kNone) return false;  // the definition goes on after the comment
      at = close + 2;
    } else if (!starts_a_name(c)) {
      return false;
    } else {
      std::size_t end = word_end(body, at);
      const std::string_view word = body.substr(at, end - at);
      if (std::ranges::find(kQualifierCalls, word) != kQualifierCalls.end()) {
        while (end < body.size() && is_blank(body[end])) ++end;
        if (end == body.size() || body[end] != '(') return false;
        end = after_parentheses(body, end);
        if (end == kNone) return false;
      } else if (!is_qualifier_word(word)) {
        if (!has_macro_shape(word)) return false;
        definitions.macros.push_back(word);
      }
      at = end;
    }
  }
  return true;
}

// Every "#define" of a macro-shaped name in the source, at a line's start ("  #  define X").
std::unordered_map<std::string_view, Definitions> macro_definitions(std::string_view source) {
  std::unordered_map<std::string_view, Definitions> found;
  constexpr std::string_view kDefine = "define";
  for (std::size_t at = source.find(kDefine); at != kNone; at = source.find(kDefine, at + 1)) {
    std::size_t hash = at;
    while (hash > 0 && is_blank(source[hash - 1])) --hash;
    if (hash == 0 || source[hash - 1] != '#') continue;
    std::size_t line = hash - 1;
    while (line > 0 && is_blank(source[line - 1])) --line;
    if (line > 0 && source[line - 1] != '\n') continue;
    std::size_t name = at + kDefine.size();
    if (name == source.size() || !is_blank(source[name])) continue;
    while (name < source.size() && is_blank(source[name])) ++name;
    const std::size_t name_end = word_end(source, name);
    const std::string_view word = source.substr(name, name_end - name);
    if (!has_macro_shape(word)) continue;
    Definitions& definitions = found[word];
    const bool function_like = name_end < source.size() && source[name_end] == '(';
    const std::size_t end = continued_line_end(source, name_end);
    if (function_like || !read_body(source.substr(name_end, end - name_end), definitions)) {
      definitions.qualifying = false;
    }
  }
  return found;
}

// The macros that stand for qualifiers or nothing: those whose bodies name other macros once
// all of these do, through a few steps (a cycle never does).
std::unordered_set<std::string_view> qualifier_macro_names(std::string_view source) {
  std::vector<std::pair<std::string_view, const Definitions*>> candidates;
  const auto definitions = macro_definitions(source);
  for (const auto& [name, definition] : definitions) {
    if (definition.qualifying) candidates.emplace_back(name, &definition);
  }
  std::unordered_set<std::string_view> qualified;
  int steps = kNestedMacroSteps;
  for (bool grew = true; grew && steps-- > 0;) {
    grew = false;
    for (const auto& [name, definition] : candidates) {
      if (qualified.contains(name)) continue;
      const bool named_qualify = std::ranges::all_of(
          definition->macros, [&](std::string_view macro) { return qualified.contains(macro); });
      if (named_qualify) {
        qualified.insert(name);
        grew = true;
      }
    }
  }
  return qualified;
}

// Whether the line feed at `feed` ends a line that goes on after it: a backslash before it.
bool continues_line(std::string_view source, std::size_t feed) {
  if (feed > 0 && source[feed - 1] == '\r') --feed;
  return feed > 0 && source[feed - 1] == '\\';
}

// Whether the word that ends at `end` comes before another on its line: the type, another
// qualifier or the declared name.
bool stands_before_a_word(std::string_view source, std::size_t end) {
  while (end < source.size() && is_blank(source[end])) ++end;
  return end < source.size() && starts_a_name(source[end]);
}

// Blanks the macros among the qualifiers a declaration's line starts with ("SQLITE_API
// SQLITE_EXTERN const", "static SQLITE_NOINLINE int"), from its first word at `at`.
void blank_leading_qualifiers(std::string_view source, std::size_t at, std::size_t line_end,
                              const std::unordered_set<std::string_view>& names,
                              std::optional<std::string>& blanked) {
  const std::string_view text = source.substr(0, line_end);
  for (;;) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at == text.size() || !starts_a_name(text[at])) return;
    const std::size_t end = word_end(text, at);
    const std::string_view word = text.substr(at, end - at);
    const bool upper = word.front() == '_' || (word.front() >= 'A' && word.front() <= 'Z');
    if (upper && names.contains(word)) {
      if (!stands_before_a_word(text, end)) return;
      if (!blanked) blanked.emplace(text_to_blank(source));
      blanked->replace(at, word.size(), word.size(), ' ');
    } else if (!is_qualifier_word(word)) {
      return;
    }
    at = end;
  }
}

}  // namespace

void blank_qualifier_macros(std::string_view source, std::optional<std::string>& blanked) {
  const std::unordered_set<std::string_view> names = qualifier_macro_names(source);
  if (names.empty()) return;
  bool continued = false;  // the line above is a directive that goes on
  for (std::size_t line = 0; line < source.size();) {
    std::size_t feed = source.find('\n', line);
    if (feed == kNone) feed = source.size();
    std::size_t first = line;
    while (first < feed && is_blank(source[first])) ++first;
    const bool directive = continued || (first < feed && source[first] == '#');
    if (!directive) blank_leading_qualifiers(source, first, feed, names, blanked);
    continued = directive && continues_line(source, feed);
    line = feed + 1;
  }
}

}  // namespace vesk
