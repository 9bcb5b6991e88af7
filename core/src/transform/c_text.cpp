/*
 * Gives the lexical steps the pre-parse scans use to skip text. Each end-finder takes a start
 * offset and returns the offset just past a continued line, a block comment or a literal. When the
 * closing piece is missing, it returns the text's size, or the line's end for a quoted literal.
 * `conditional_directive` sorts a directive line by its first lowercase word.
 */
#include "transform/c_text.hpp"

#include <string>

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t continued_line_end(std::string_view text, std::size_t start) {
  for (std::size_t at = start;;) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) return text.size();
    std::size_t last = feed;
    // Drops a carriage return so that a CRLF line ending after a backslash still continues the
    // line. Example: "a\\\nb\n" from 0 finds the feed at 2, sees the backslash at 1, resumes at 3
    // and returns 4.
    if (last > start && text[last - 1] == '\r') --last;
    if (last == start || text[last - 1] != '\\') return feed;
    at = feed + 1;
  }
}

std::size_t block_comment_end(std::string_view text, std::size_t at) {
  const std::size_t close = text.find("*/", at + 2);
  return close == std::string_view::npos ? text.size() : close + 2;
}

std::size_t quoted_literal_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t next = at + 1; next < text.size(); ++next) {
    const char c = text[next];
    if (c == '\\') {
      // Skips the escaped character, so \" does not close the literal and a backslash-newline
      // carries it onto the next line.
      ++next;
    } else if (c == quote) {
      return next + 1;
    } else if (c == '\n') {
      // Returns at the line feed without consuming it, so the caller still sees the new line.
      return next;
    }
  }
  return text.size();
}

std::size_t literal_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  if (quote == '"' && at > 0 && text[at - 1] == 'R') {
    const std::size_t open = text.find('(', at + 1);
    // A raw string's delimiter has at most 16 characters, so the "(" must come within 17 bytes of
    // the quote. Otherwise, or when the delimiter holds a forbidden character, the literal is read
    // as a plain quoted one.
    if (open != std::string_view::npos && open - at <= 17) {
      std::string_view delimiter = text.substr(at + 1, open - at - 1);
      if (delimiter.find_first_of(" \t\n\\)\"") == std::string_view::npos) {
        std::string closing = ")";
        closing += delimiter;
        closing += '"';
        const std::size_t close = text.find(closing, open + 1);
        return close == std::string_view::npos ? text.size() : close + closing.size();
      }
    }
  }
  return quoted_literal_end(text, at);
}

bool is_digit_separator(std::string_view text, std::size_t at) {
  // Walks back over word characters and apostrophes. The apostrophe is a separator only when that
  // run starts with a digit. Example: in "1'000" it reaches '1' and returns true; in "x'" it
  // starts at 'x'; and at offset 0 the run is empty.
  std::size_t word = at;
  while (word > 0 && (is_word_char(text[word - 1]) || text[word - 1] == '\'')) --word;
  return word < at && text[word] >= '0' && text[word] <= '9';
}

ConditionalDirective conditional_directive(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at == line.size() || line[at] != '#') return ConditionalDirective::Other;
  ++at;
  while (at < line.size() && is_blank(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') ++end;
  const std::string_view word = line.substr(at, end - at);
  if (word == "if" || word == "ifdef" || word == "ifndef") return ConditionalDirective::Open;
  if (word == "elif" || word == "else" || word == "elifdef" || word == "elifndef") {
    return ConditionalDirective::Alternative;
  }
  if (word == "endif") return ConditionalDirective::Close;
  return ConditionalDirective::Other;
}

}  // namespace vesk
