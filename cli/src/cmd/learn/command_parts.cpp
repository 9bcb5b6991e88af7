/*
 * Splits a shell command line into the commands it runs, each a view into `line`, so the line must
 * outlive the returned parts. One left-to-right pass moves `at` while `start` marks where the
 * current command began. Quoted text, escapes and "$(...)" or "${...}" substitutions are jumped
 * over whole, so separators inside them end nothing. A "<<" records its delimiter, and at the next
 * line end the here-document bodies are skipped, in the order they were opened, before the next
 * command starts.
 */
#include "cmd/learn/command_parts.hpp"

#include <string>

namespace vesk {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (blank(text.front()) || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// Past a quoted part, an escape or a substitution starting at `at`; nesting is followed by a
// count, never by recursion, so a deep input costs no stack.
std::size_t skip_quoted(std::string_view text, std::size_t at) {
  const char open = text[at];
  // A backslash takes the one character after it; at the text's end, only itself.
  if (open == '\\') return std::min(at + 2, text.size());
  if (open == '\'' || open == '`') {
    const std::size_t end = text.find(open, at + 1);
    // An unclosed quote runs to the end of the text.
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  // Inside double quotes a backslash skips the next character, so in "a\"b" the escaped quote does
  // not close it.
  if (open == '"') {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    return std::min(end + 1, text.size());
  }
  // "$(" or "${": to the bracket that closes it.
  const char opening = text[at + 1];
  const char closing = opening == '(' ? ')' : '}';
  // The scan starts on the opening bracket itself, so depth is 1 there: "$(a $(b))" goes 1, 2, 1,
  // 0 and returns past the last ')'. An unclosed one runs to the end.
  int depth = 0;
  for (std::size_t end = at + 1; end < text.size(); ++end) {
    if (text[end] == '\\') {
      ++end;
    } else if (text[end] == opening) {
      ++depth;
    } else if (text[end] == closing && --depth == 0) {
      return end + 1;
    }
  }
  return text.size();
}

// The word a here-document ends at: "<<EOF", "<<-'EOF'", "<< \"EOF\"" give EOF.
std::string heredoc_delimiter(std::string_view text, std::size_t& at) {
  while (at < text.size() && blank(text[at])) ++at;
  std::string word;
  while (at < text.size() && !blank(text[at]) && text[at] != '\n' && text[at] != ';' && text[at] != '|' &&
         text[at] != '&' && text[at] != '<' && text[at] != '>') {
    // Quote and backslash characters are dropped from the word, so "'EOF'" and "\EOF" both give
    // EOF.
    if (text[at] != '\'' && text[at] != '"' && text[at] != '\\') word += text[at];
    ++at;
  }
  return word;
}

// Past the bodies of the here-documents opened on the line that ends at `at` (a line end).
std::size_t skip_heredoc_bodies(std::string_view text, std::size_t at, std::vector<std::string>& delimiters) {
  std::size_t line_start = at + 1;
  for (const std::string& delimiter : delimiters) {
    while (line_start < text.size()) {
      std::size_t line_end = text.find('\n', line_start);
      if (line_end == std::string_view::npos) line_end = text.size();
      // Each delimiter consumes lines up to and including the first one equal to it; a delimiter
      // never matched consumes the rest of the text.
      std::string_view line = text.substr(line_start, line_end - line_start);
      while (!line.empty() && (line.front() == '\t')) line.remove_prefix(1);  // "<<-" strips tabs
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line_start = line_end + 1;
      if (line == delimiter) break;
    }
  }
  // Cleared so the next line end finds no bodies pending.
  delimiters.clear();
  return std::min(line_start, text.size());
}

std::size_t separator_length(std::string_view text, std::size_t at) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (c == '&' && at > 0 && (text[at - 1] == '>' || text[at - 1] == '<')) return 0;  // "2>&1"
  if (c == '|' && at > 0 && text[at - 1] == '>') return 0;                            // ">|" clobbers
  // ";;" is taken as one two-character separator; a line end is always one character.
  if (c == '\n' || c == ';') return next == ';' && c == ';' ? 2 : 1;
  if (c == '&') return next == '&' ? 2 : (next == '>' ? 0 : 1);  // "&>" redirects
  if (c == '|') return next == '|' || next == '&' ? 2 : 1;
  return 0;
}

}  // namespace

std::vector<CommandPart> command_parts(std::string_view line) {
  std::vector<CommandPart> parts;
  std::vector<std::string> delimiters;
  std::size_t start = 0;
  std::size_t at = 0;
  bool word_start = true;
  // Trims the text from `start` to `end` and keeps it, with the separator that ended it, unless it
  // is blank.
  auto close_part = [&](std::size_t end, std::string_view separator) {
    const std::string_view text = trimmed(line.substr(start, end - start));
    // A blank part after a line end moves its separator onto the part before, so "a\n&& b" gives
    // "a" ended by "&&"; other blank parts vanish.
    if (!text.empty()) parts.push_back({text, separator});
    else if (!parts.empty() && parts.back().separator == "\n") parts.back().separator = separator;
  };
  while (at < line.size()) {
    const char c = line[at];
    const bool substitution = c == '$' && at + 1 < line.size() && (line[at + 1] == '(' || line[at + 1] == '{');
    if (c == '\'' || c == '"' || c == '`' || c == '\\' || substitution) {
      at = skip_quoted(line, at);
      word_start = false;
      continue;
    }
    if (c == '#' && word_start) {  // a comment, to the line's end
      const std::size_t end = line.find('\n', at);
      at = end == std::string_view::npos ? line.size() : end;
      continue;
    }
    // "<<<" is a here-string, which has no body, so it is read as plain characters.
    if (c == '<' && line.substr(at).starts_with("<<") && !line.substr(at).starts_with("<<<")) {
      at += line.substr(at).starts_with("<<-") ? 3 : 2;
      delimiters.push_back(heredoc_delimiter(line, at));
      word_start = true;
      continue;
    }
    if (const std::size_t length = separator_length(line, at); length > 0) {
      const std::string_view separator = line.substr(at, length);
      close_part(at, separator);
      at += length;
      // The separator was the one-character line end, so at - 1 is its position.
      if (c == '\n' && !delimiters.empty()) at = skip_heredoc_bodies(line, at - 1, delimiters);
      start = at;
      word_start = true;
      continue;
    }
    // Only after a blank, '(' or '{' can a '#' start a comment; "a#b" stays one word.
    word_start = blank(c) || c == '(' || c == '{';
    ++at;
  }
  close_part(line.size(), {});
  // A trailing ";" or line end has nothing after it, so the last part reports no separator; a
  // trailing "&" is kept.
  if (!parts.empty() && (parts.back().separator == "\n" || parts.back().separator == ";")) parts.back().separator = {};
  return parts;
}

}  // namespace vesk
