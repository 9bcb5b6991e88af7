/*
 * Finds each code "}" in a Kotlin text that has blanks before it on its line and a character that
 * can end a member before those blanks, and writes ";" over the blank just before the brace.
 * BraceScanner walks the text once, switching between read_code and read_string through
 * in_string_. A stack of Open entries tells a code block's "}" from the "}" that ends a "${"
 * template, after which the string goes on. end_members_before_braces copies the source only when
 * there is something to change, and every offset stays the same.
 */
#include "transform/kotlin_semicolons.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What an open "{" belongs to: code, or the template of a string ("${"), which the string goes
// on after.
enum class Open : std::uint8_t { Code, Template, RawTemplate };

bool ends_a_member(char c) {
  // A name's last character, a literal's closing quote or a closing bracket.
  return is_word_char(c) || c == ')' || c == ']' || c == '}' || c == '"' || c == '\'';
}

class BraceScanner {
 public:
  explicit BraceScanner(std::string_view text) : text_(text) {}

  // The offsets of the blanks to turn into ";".
  std::vector<std::size_t> blanks() {
    std::size_t at = 0;
    while (at < text_.size()) at = in_string_ ? read_string(at) : read_code(at);
    return std::move(found_);
  }

 private:
  std::size_t read_code(std::size_t at) {
    const char c = text_[at];
    const std::string_view rest = text_.substr(at);
    if (rest.starts_with("//")) {
      // The newline itself is left for read_code.
      const std::size_t end = text_.find('\n', at);
      return end == std::string_view::npos ? text_.size() : end;
    }
    if (rest.starts_with("/*")) return comment_end(at);
    // Checked before the single quote, so """ opens a raw string, where a backslash escapes
    // nothing and a lone quote does not end it.
    if (rest.starts_with("\"\"\"")) {
      in_string_ = true;
      raw_ = true;
      return at + 3;
    }
    if (c == '"') {
      in_string_ = true;
      raw_ = false;
      return at + 1;
    }
    if (c == '\'') return char_end(at);
    if (c == '{') {
      opens_.push_back(Open::Code);
    } else if (c == '}' && !opens_.empty()) {
      const Open open = opens_.back();
      opens_.pop_back();
      if (open == Open::Code) {
        note_brace(at);
      } else {
        in_string_ = true;
        raw_ = open == Open::RawTemplate;
      }
    }
    return at + 1;
  }

  std::size_t read_string(std::size_t at) {
    const std::string_view rest = text_.substr(at);
    // An escape is passed over with the character it escapes, so \" or \$ neither ends the string
    // nor opens a template.
    if (!raw_ && rest.starts_with('\\')) return at + 2;
    if (rest.starts_with("${")) {
      opens_.push_back(raw_ ? Open::RawTemplate : Open::Template);
      in_string_ = false;
      return at + 2;
    }
    if (raw_ ? rest.starts_with("\"\"\"") : rest.starts_with('"')) {
      in_string_ = false;
      std::size_t end = at + (raw_ ? 3 : 1);
      while (raw_ && end < text_.size() && text_[end] == '"') ++end;  // """a"""" ends late
      return end;
    }
    if (!raw_ && rest.starts_with('\n')) in_string_ = false;  // an unclosed string ends its line
    return at + 1;
  }

  // Kotlin's block comments nest.
  std::size_t comment_end(std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i + 1 < text_.size(); ++i) {
      if (text_[i] == '/' && text_[i + 1] == '*') {
        ++depth;
        ++i;
      } else if (text_[i] == '*' && text_[i + 1] == '/') {
        ++i;
        if (--depth == 0) return i + 1;
      }
    }
    return text_.size();
  }

  std::size_t char_end(std::size_t at) {
    // A closing quote is looked for within the next 11 characters. If none comes, only the opening
    // quote is passed over and reading goes on as code.
    for (std::size_t i = at + 1; i < text_.size() && i < at + 12; ++i) {
      if (text_[i] == '\\') {
        ++i;
      } else if (text_[i] == '\'' || text_[i] == '\n') {
        return i + 1;
      }
    }
    return at + 1;
  }

  void note_brace(std::size_t close) {
    // Only a "}" with a space or tab just before it counts, and the ";" replaces that blank: "a }"
    // becomes "a;}", and "x  }" becomes "x ;}".
    if (close == 0 || (text_[close - 1] != ' ' && text_[close - 1] != '\t')) return;
    std::size_t before = close - 1;
    while (before > 0 && (text_[before - 1] == ' ' || text_[before - 1] == '\t')) --before;
    // The blanks run back only within the line, so a "}" on its own line, with a newline before
    // its indent, is left alone.
    if (before > 0 && ends_a_member(text_[before - 1])) found_.push_back(close - 1);
  }

  std::string_view text_;
  std::vector<Open> opens_;
  std::vector<std::size_t> found_;
  bool in_string_ = false;
  bool raw_ = false;
};

}  // namespace

std::optional<std::string> end_members_before_braces(std::string_view source) {
  const std::vector<std::size_t> blanks = BraceScanner(source).blanks();
  if (blanks.empty()) return std::nullopt;
  std::string text(source);
  for (std::size_t at : blanks) text[at] = ';';
  return text;
}

}  // namespace vesk
