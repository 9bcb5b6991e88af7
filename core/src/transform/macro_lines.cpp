#include "transform/macro_lines.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "transform/byte_range.hpp"
#include "transform/conditional_branches.hpp"
#include "transform/functional_casts.hpp"
#include "transform/macro_call_arguments.hpp"
#include "transform/qualifier_macros.hpp"
#include "transform/template_macros.hpp"
#include "util/large_buffer.hpp"

namespace vesk {

std::string text_to_blank(std::string_view source) {
  std::string text;
  reserve_large(text, source.size());
  text.assign(source);
  return text;
}

namespace {

std::string_view trim_blanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

bool is_macro_name_line(std::string_view line) {
  std::string_view text = trim_blanks(line);
  if (text.ends_with(';')) text.remove_suffix(1);
  if (text.ends_with("()")) text.remove_suffix(2);
  if (text.size() < 2 || (text.front() >= '0' && text.front() <= '9')) return false;
  bool letter = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

namespace {

// "FMT_PRAGMA_CLANG(diagnostic ignored "-Wweak-vtables")": a macro with an underscore called
// alone on its line without a ';', its parentheses closed there. It stands for a pragma, never
// for the start of the declaration below it. One with a ';' ("FMT_TYPE_CONSTANT(int, x);")
// declares something and is read as a prototype.
bool is_macro_call_line(std::string_view line) {
  std::string_view text = trim_blanks(line);
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return false;
  std::string_view name = trim_blanks(text.substr(0, open));
  if (name.find('_') == std::string_view::npos || !is_macro_name_line(name)) return false;
  int depth = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    if (text[at] == '(') ++depth;
    if (text[at] == ')' && --depth == 0 && at + 1 != text.size()) return false;
  }
  return depth == 0;
}

// Words no type or attribute macro can stand before.
constexpr std::array<std::string_view, 6> kDeclarationStarts = {
    "namespace ", "namespace{", "template", "using ", "extern \"C", "static_assert"};

// What may follow a macro line that stands for a statement of its own.
bool ends_a_macro_statement(std::string_view next_line) {
  std::string_view text = trim_blanks(next_line);
  if (text.empty() || text.starts_with("//") || text.starts_with("/*") ||
      text.starts_with('#') || text.starts_with('}') || is_macro_name_line(text)) {
    return true;
  }
  for (std::string_view start : kDeclarationStarts) {
    if (text.starts_with(start)) return true;
  }
  return false;
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  return at;
}

std::size_t word_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_word_char(text[at])) ++at;
  return at;
}

// Where the export macro of "class FMT_API file {" or "struct DLL Point : Base" lies: an
// upper-case word between the keyword and the name, with the body, a base clause or "final"
// after the name.
std::optional<ByteRange> export_macro_after(std::string_view source, std::size_t keyword_end) {
  const std::size_t macro_start = skip_blanks(source, keyword_end);
  if (macro_start == keyword_end) return std::nullopt;
  std::size_t macro_end = word_end(source, macro_start);
  if (!is_macro_name_line(source.substr(macro_start, macro_end - macro_start))) return std::nullopt;
  // A visibility macro may take an argument: "class FMT_SO_VISIBILITY("default") format_error".
  if (macro_end < source.size() && source[macro_end] == '(') {
    const std::size_t close = source.find(')', macro_end);
    if (close == std::string_view::npos ||
        source.substr(macro_end, close - macro_end).find_first_of("\n(", 1) != std::string_view::npos) {
      return std::nullopt;
    }
    macro_end = close + 1;
  }
  const std::size_t name_start = skip_blanks(source, macro_end);
  const std::size_t name_end = word_end(source, name_start);
  if (name_start == macro_end || name_end == name_start) return std::nullopt;
  const std::size_t after = skip_blanks(source, name_end);
  std::string_view rest = source.substr(after);
  const bool body_follows = rest.starts_with('{') || (rest.starts_with(':') && !rest.starts_with("::")) ||
                            (rest.starts_with("final") && !is_word_char(rest.size() > 5 ? rest[5] : ' '));
  if (!body_follows) return std::nullopt;
  return ByteRange{macro_start, macro_end};
}

void blank_export_macros(std::string_view source, std::optional<std::string>& blanked) {
  for (std::string_view keyword : {std::string_view("class"), std::string_view("struct")}) {
    for (std::size_t at = source.find(keyword); at != std::string_view::npos;
         at = source.find(keyword, at + keyword.size())) {
      if (at > 0 && is_word_char(source[at - 1])) continue;
      std::optional<ByteRange> macro = export_macro_after(source, at + keyword.size());
      if (!macro) continue;
      if (!blanked) blanked.emplace(text_to_blank(source));
      blanked->replace(macro->start, macro->end - macro->start, macro->end - macro->start, ' ');
    }
  }
}

// Specifiers an attribute macro may come after ("constexpr FMT_ALWAYS_INLINE format_args(").
constexpr std::array<std::string_view, 8> kDeclarationSpecifiers = {
    "constexpr", "consteval", "constinit", "inline", "static", "virtual", "explicit", "friend"};

// "FMT_CONSTEXPR text_style(...)", "FMT_API ~file();": an upper-case word with an underscore
// that starts its line, or comes after specifiers there, before a name. Types such as "DWORD"
// or "FILE" have no underscore.
void blank_leading_macros(std::string_view source, std::optional<std::string>& blanked) {
  for (std::size_t line = 0; line < source.size();) {
    std::size_t next_line = source.find('\n', line);
    next_line = next_line == std::string_view::npos ? source.size() : next_line + 1;
    std::size_t at = line;
    while (at < next_line && (source[at] == ' ' || source[at] == '\t')) ++at;
    for (int words = 0; words < 4 && at < next_line; ++words) {  // "FMT_API FMT_INLINE void"
      const std::size_t end = word_end(source, at);
      std::string_view word = source.substr(at, end - at);
      const std::size_t after = skip_blanks(source.substr(0, next_line), end);
      if (std::ranges::find(kDeclarationSpecifiers, word) != kDeclarationSpecifiers.end() &&
          after > end) {
        at = after;
        continue;
      }
      if (word.find('_') == std::string_view::npos || !is_macro_name_line(word)) break;
      if (after == end || after >= next_line ||
          !(is_word_char(source[after]) || source[after] == '~')) {
        break;
      }
      if (!blanked) blanked.emplace(text_to_blank(source));
      blanked->replace(at, word.size(), word.size(), ' ');
      at = after;
    }
    line = next_line;
  }
}

// "JSON_PRIVATE_UNLESS_TESTED:" stands for an access specifier: a macro alone before a ":".
void blank_access_macros(std::string_view source, std::optional<std::string>& blanked) {
  for (std::size_t line = 0; line < source.size();) {
    std::size_t end = source.find('\n', line);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = trim_blanks(source.substr(line, end - line));
    if (text.size() > 1 && text.ends_with(':') && !text.ends_with("::") &&
        text.find('_') != std::string_view::npos &&
        is_macro_name_line(trim_blanks(text.substr(0, text.size() - 1)))) {
      if (!blanked) blanked.emplace(text_to_blank(source));
      const std::size_t at = static_cast<std::size_t>(text.data() - source.data());
      blanked->replace(at, text.size(), text.size(), ' ');
    }
    line = end + 1;
  }
}

// The grammar reads "template class buffer<char>;" but not "extern template class ...;".
void blank_extern_before_template(std::string_view source, std::optional<std::string>& blanked) {
  constexpr std::string_view kExtern = "extern";
  for (std::size_t at = source.find(kExtern); at != std::string_view::npos;
       at = source.find(kExtern, at + kExtern.size())) {
    if (at > 0 && is_word_char(source[at - 1])) continue;
    const std::size_t after = skip_blanks(source, at + kExtern.size());
    if (after == at + kExtern.size() || !source.substr(after).starts_with("template") ||
        is_word_char(source.size() > after + 8 ? source[after + 8] : ' ')) {
      continue;
    }
    if (!blanked) blanked.emplace(text_to_blank(source));
    blanked->replace(at, kExtern.size(), kExtern.size(), ' ');
  }
}

// "if FMT_CONSTEXPR20 (cond)": a macro standing for "constexpr" after "if", which the
// parser cannot read; it would lose the braces of the body and the class around it.
void blank_macros_after_if(std::string_view source, std::optional<std::string>& blanked) {
  for (std::size_t at = source.find("if"); at != std::string_view::npos;
       at = source.find("if", at + 2)) {
    if ((at > 0 && is_word_char(source[at - 1])) || is_word_char(source.size() > at + 2 ? source[at + 2] : ' ')) {
      continue;
    }
    const std::size_t macro_start = skip_blanks(source, at + 2);
    if (macro_start == at + 2) continue;
    const std::size_t macro_end = word_end(source, macro_start);
    std::string_view macro = source.substr(macro_start, macro_end - macro_start);
    if (macro.find('_') == std::string_view::npos || !is_macro_name_line(macro)) continue;
    const std::size_t after = skip_blanks(source, macro_end);
    if (after >= source.size() || source[after] != '(') continue;
    if (!blanked) blanked.emplace(text_to_blank(source));
    blanked->replace(macro_start, macro.size(), macro.size(), ' ');
  }
}

// "FMT_TRY { ... } FMT_CATCH(...) { ... }": the macros of a library that may be built without
// exceptions. The parser reads neither, and would end the function at the first block.
void blank_exception_macros(std::string_view source, std::optional<std::string>& blanked) {
  for (std::string_view suffix : {std::string_view("_TRY"), std::string_view("_CATCH")}) {
    for (std::size_t at = source.find(suffix); at != std::string_view::npos;
         at = source.find(suffix, at + suffix.size())) {
      const std::size_t end = at + suffix.size();
      if (end < source.size() && is_word_char(source[end])) continue;
      std::size_t start = at;
      while (start > 0 && is_word_char(source[start - 1])) --start;
      if (!is_macro_name_line(source.substr(start, end - start))) continue;
      std::size_t after = skip_blanks(source, end);
      if (suffix == "_CATCH") {  // its parameter goes with it
        if (after >= source.size() || source[after] != '(') continue;
        const std::size_t close = source.find(')', after);
        if (close == std::string_view::npos || source.substr(after, close - after).find('\n') !=
                                                   std::string_view::npos) {
          continue;
        }
        after = close + 1;
        const std::size_t brace = skip_blanks(source, after);
        if (brace >= source.size() || source[brace] != '{') continue;
      } else if (after >= source.size() || source[after] != '{') {
        continue;
      }
      if (!blanked) blanked.emplace(text_to_blank(source));
      blanked->replace(start, after - start, after - start, ' ');
    }
  }
}

// "static const Mem nullMem __attribute__((aligned(8))) = {...}": the grammar reads a GNU
// attribute before a declaration but not after its declarator, and loses the function around
// it. An attribute says nothing a view shows from the parse (headers are the source's text),
// so every one the parser would read goes, with its parentheses.
void blank_gnu_attributes(std::string_view source, std::optional<std::string>& blanked) {
  constexpr std::string_view kAttribute = "__attribute__";
  for (std::size_t at = source.find(kAttribute); at != std::string_view::npos;
       at = source.find(kAttribute, at + kAttribute.size())) {
    if ((at > 0 && is_word_char(source[at - 1])) ||
        is_word_char(source.size() > at + kAttribute.size() ? source[at + kAttribute.size()] : ' ')) {
      continue;
    }
    std::size_t open = skip_blanks(source, at + kAttribute.size());
    if (!source.substr(open).starts_with("((")) continue;
    int depth = 0;
    std::size_t end = open;
    for (; end < source.size(); ++end) {
      if (source[end] == '(') ++depth;
      if (source[end] == ')' && --depth == 0) break;
      if (source[end] == ';' || source[end] == '{') break;  // not an attribute after all
    }
    if (end == source.size() || source[end] != ')') continue;
    if (!blanked) blanked.emplace(text_to_blank(source));
    for (std::size_t blank = at; blank <= end; ++blank) {
      if ((*blanked)[blank] != '\n') (*blanked)[blank] = ' ';
    }
  }
}

// Words that open parentheses of no parameter list.
constexpr std::array<std::string_view, 11> kParenthesisedKeywords = {
    "if", "while", "for", "switch", "return", "sizeof", "alignof", "decltype", "noexcept",
    "catch", "defined"};

// Qualifiers a function's declarator may end with before its attribute macros.
constexpr std::array<std::string_view, 5> kTrailingQualifiers = {"const", "volatile", "override",
                                                                 "final", "noexcept"};

// Whether the parentheses opened at `open` are a parameter list: a name, not a keyword or a
// macro, stands before them.
bool opens_parameter_list(std::string_view source, std::size_t open) {
  std::size_t name_end = open;
  while (name_end > 0 && (source[name_end - 1] == ' ' || source[name_end - 1] == '\t')) --name_end;
  std::size_t name_start = name_end;
  while (name_start > 0 && is_word_char(source[name_start - 1])) --name_start;
  std::string_view name = source.substr(name_start, name_end - name_start);
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  if (std::ranges::find(kParenthesisedKeywords, name) != kParenthesisedKeywords.end()) return false;
  return !is_macro_name_line(name);
}

// Where a macro call that starts at `at` ends: after its name and its arguments, if any, on
// the same line; nullopt unless it is an upper-case word with an underscore.
std::optional<std::size_t> trailing_macro_end(std::string_view source, std::size_t at) {
  const std::size_t end = word_end(source, at);
  std::string_view word = source.substr(at, end - at);
  if (word.find('_') == std::string_view::npos || !is_macro_name_line(word)) return std::nullopt;
  if (end >= source.size() || source[end] != '(') return end;
  int depth = 0;
  for (std::size_t close = end; close < source.size(); ++close) {
    if (source[close] == '\n') return std::nullopt;
    if (source[close] == '(') ++depth;
    if (source[close] == ')' && --depth == 0) return close + 1;
  }
  return std::nullopt;
}

// "ScopedTrace::~ScopedTrace() GTEST_LOCK_EXCLUDED_(mutex_) {", "int f(int) const
// ABSL_MUST_USE_RESULT;": attribute macros after a C++ declarator, which the grammar takes for
// the declarator and so loses the name of the function. They go, up to the body, the ';', the
// "= 0" or the initializer list they stand before. C's prototypes ("... __THROW;") are read
// from the error nodes they leave (`prototypes_in_error`).
// The attribute macros after the ')' at `close` and where they end, if what follows them ends
// a declarator.
std::optional<std::pair<std::vector<ByteRange>, std::size_t>> trailing_macros(
    std::string_view source, std::size_t close) {
  std::vector<ByteRange> macros;
  std::size_t at = close + 1;
  for (int words = 0; words < 8; ++words) {
    at = skip_blanks(source, at);
    const std::size_t end = word_end(source, at);
    const std::string_view word = source.substr(at, end - at);
    if (word.empty()) break;
    if (std::ranges::find(kTrailingQualifiers, word) != kTrailingQualifiers.end()) {
      at = end;
      continue;
    }
    std::optional<std::size_t> macro_end = trailing_macro_end(source, at);
    if (!macro_end) break;
    macros.push_back({at, *macro_end});
    at = *macro_end;
  }
  if (macros.empty() || at >= source.size()) return std::nullopt;
  const char next = source[at];
  const bool ends_declarator = next == '{' || next == ';' || next == '=' ||
                               (next == ':' && !source.substr(at).starts_with("::"));
  if (!ends_declarator) return std::nullopt;
  return std::pair{std::move(macros), at};
}

void blank_trailing_macros(std::string_view source, std::optional<std::string>& blanked) {
  // The open parentheses of the statement read so far; past the cap their depth is counted.
  constexpr std::size_t kMaxOpen = 256;
  std::vector<std::size_t> open;
  std::size_t deeper = 0;
  for (std::size_t at = 0; at < source.size(); ++at) {
    const char c = source[at];
    if (c == ';' || c == '{' || c == '}') {
      open.clear();
      deeper = 0;
    } else if (c == '(') {
      if (open.size() < kMaxOpen) {
        open.push_back(at);
      } else {
        ++deeper;
      }
    } else if (c == ')') {
      if (deeper > 0) {
        --deeper;
        continue;
      }
      if (open.empty()) continue;
      const std::size_t opened = open.back();
      open.pop_back();
      if (!open.empty() || !opens_parameter_list(source, opened)) continue;
      auto macros = trailing_macros(source, at);
      if (!macros) continue;
      if (!blanked) blanked.emplace(text_to_blank(source));
      for (const ByteRange& macro : macros->first) {
        blanked->replace(macro.start, macro.end - macro.start, macro.end - macro.start, ' ');
      }
      at = macros->second - 1;  // what ends the declarator is read next
    }
  }
}

}  // namespace

std::optional<std::string> blank_macros(std::string_view source, bool cpp) {
  std::optional<std::string> blanked = blank_macro_lines(source, cpp);
  blank_unbalanced_conditionals(source, blanked);
  blank_gnu_attributes(source, blanked);
  blank_export_macros(source, blanked);
  if (cpp) {
    blank_trailing_macros(source, blanked);
    blank_leading_macros(source, blanked);
    blank_access_macros(source, blanked);
    blank_extern_before_template(source, blanked);
    blank_macros_after_if(source, blanked);
    blank_exception_macros(source, blanked);
    read_sized_casts_as_calls(source, blanked);
    blank_template_macro_arguments(source, blanked);
    read_macro_call_arguments_as_names(source, blanked);
  } else {
    blank_qualifier_macros(source, blanked);
  }
  return blanked;
}

std::optional<std::string> blank_macro_lines(std::string_view source, bool cpp) {
  auto line_at = [&](std::size_t start) {
    std::size_t end = source.find('\n', start);
    return source.substr(start, (end == std::string_view::npos ? source.size() : end) - start);
  };
  std::optional<std::string> blanked;
  bool in_comment = false;  // inside a /* */ comment that runs over lines
  char previous_end = '\0';  // the last character of the last line of code
  for (std::size_t start = 0; start < source.size();) {
    std::string_view line = line_at(start);
    const std::size_t next = start + line.size() + 1;
    const bool was_in_comment = in_comment;
    for (std::size_t at = 0; at < line.size();) {
      std::size_t marker = line.find(in_comment ? "*/" : "/*", at);
      if (!in_comment && line.substr(at, marker - at).find("//") != std::string_view::npos) break;
      if (marker == std::string_view::npos) break;
      in_comment = !in_comment;
      at = marker + 2;
    }
    const bool macro_call = cpp && !was_in_comment && is_macro_call_line(line);
    // A name after an "=" that ends the line before is the value it gives
    // ("const T markers =\n    MAKE_MARKERS_;"), no statement of its own.
    const bool initializer = previous_end == '=';
    if (macro_call || (!was_in_comment && !initializer && is_macro_name_line(line) &&
                       ((cpp && line.find('_') != std::string_view::npos) ||
                        next >= source.size() || ends_a_macro_statement(line_at(next))))) {
      if (!blanked) blanked.emplace(text_to_blank(source));
      blanked->replace(start, line.size(), line.size(), ' ');
    }
    const std::string_view code = trim_blanks(line);
    if (!code.empty() && !in_comment && !code.starts_with("//")) previous_end = code.back();
    start = next;
  }
  return blanked;
}

std::size_t end_with_trailing_macros(std::string_view source, std::size_t end, std::size_t limit) {
  limit = std::min(limit, source.size());
  if (end >= limit) return end;
  const std::string_view within = source.substr(0, limit);
  std::size_t at = end;
  for (int words = 0; words < 8; ++words) {
    const std::size_t next = skip_blanks(within, at);
    std::optional<std::size_t> macro_end = trailing_macro_end(within, next);
    if (!macro_end) break;
    at = end = *macro_end;
  }
  return end;
}

std::size_t start_with_leading_macros(std::string_view source, std::size_t start) {
  const std::size_t line_start = source.rfind('\n', start == 0 ? 0 : start - 1);
  const std::size_t from = line_start == std::string_view::npos || start == 0 ? 0 : line_start + 1;
  std::string_view before = source.substr(from, start - from);
  std::size_t first_macro = start;
  for (std::size_t at = 0; at < before.size();) {
    if (before[at] == ' ' || before[at] == '\t') {
      ++at;
      continue;
    }
    const std::size_t end = word_end(before, at);
    std::string_view word = before.substr(at, end - at);
    if (word.find('_') == std::string_view::npos || !is_macro_name_line(word)) return start;
    first_macro = std::min(first_macro, from + at);
    at = end;
  }
  // Whole lines of attribute macros right above ("_GLIBCXX20_CONSTEXPR" over "void").
  std::size_t line = from;
  while (line > 0) {
    const std::size_t above_end = line - 1;
    const std::size_t above_newline = source.rfind('\n', above_end == 0 ? 0 : above_end - 1);
    const std::size_t above = above_newline == std::string_view::npos || above_end == 0
                                  ? 0
                                  : above_newline + 1;
    std::string_view text = source.substr(above, above_end - above);
    if (text.find('_') == std::string_view::npos || text.ends_with(';') ||
        !is_macro_name_line(text)) {
      break;
    }
    first_macro = above + text.find_first_not_of(" \t");
    line = above;
  }
  return first_macro;
}

}  // namespace vesk
