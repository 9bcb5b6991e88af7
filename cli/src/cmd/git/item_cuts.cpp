#include "cmd/git/item_cuts.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace vesk {
namespace {

// What the scan needs to know of a language's tokens.
struct Lexis {
  bool python = false;
  bool nested_comments = false;    // /* /* */ */ (Rust, Kotlin, Swift)
  bool quote_strings = false;      // '...' is a string (JavaScript, TypeScript, Python)
  bool char_literals = false;      // '...' is a character
  bool rust_quotes = false;        // 'a' a character, 'a a lifetime
  bool digit_separators = false;   // 1'000 (C, C++)
  bool raw_backticks = false;      // `...` (Go)
  bool template_literals = false;  // `...${...}...` (JavaScript, TypeScript)
  bool triple_quotes = false;      // """...""" (Python, Kotlin, Swift, Java, C#)
  bool triple_escapes = true;      // a backslash escapes inside """...""" (not Kotlin's, C#'s)
  bool cpp_raw = false;            // R"x(...)x"
  bool rust_raw = false;           // r#"..."#
  bool verbatim = false;           // @"..." (C#)
  bool multiline_strings = false;  // "..." may hold a line feed (Rust)
  bool directives = false;         // "#" lines of a preprocessor (C, C++, C#)
};

std::optional<Lexis> lexis_of(Language language) {
  Lexis l;
  switch (language) {
    case Language::C: l.char_literals = l.digit_separators = l.directives = true; return l;
    case Language::Cpp: l.char_literals = l.digit_separators = l.cpp_raw = l.directives = true; return l;
    case Language::Java: l.char_literals = l.triple_quotes = true; return l;
    case Language::CSharp:
      l.char_literals = l.triple_quotes = l.verbatim = l.directives = true;
      l.triple_escapes = false;
      return l;
    case Language::Go: l.char_literals = l.raw_backticks = true; return l;
    case Language::Rust: l.nested_comments = l.rust_quotes = l.rust_raw = l.multiline_strings = true; return l;
    case Language::JavaScript:
    case Language::TypeScript: l.quote_strings = l.template_literals = true; return l;
    case Language::Kotlin:
      l.nested_comments = l.char_literals = l.triple_quotes = true;
      l.triple_escapes = false;
      return l;
    case Language::Swift: l.nested_comments = l.triple_quotes = true; return l;
    case Language::Python: l.python = l.quote_strings = l.triple_quotes = true; return l;
    default: return std::nullopt;
  }
}

// Words that go on with what the line before began ("} else {", "@decorator" then "def").
constexpr std::array<std::string_view, 17> CONTINUING_WORDS = {
    "else", "elif", "except", "finally", "catch", "while", "where", "extends", "implements",
    "instanceof", "in", "of", "as", "satisfies", "throws", "and", "or"};

// Most bodies a cut may sit in: each cut keeps the bodies around it, so a text nested deeper
// offers none there rather than cost its depth at every line.
constexpr std::size_t MOST_BODIES = 16;

// Words of a declaration whose body is a list of items like a file's.
constexpr std::array<std::string_view, 13> CONTAINER_WORDS = {
    "namespace", "class", "struct", "union", "interface", "impl", "trait", "mod", "object",
    "extern", "extension", "protocol", "module"};

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_word_start(char c) { return is_word_char(c) && !(c >= '0' && c <= '9'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The end of the bracketed group that starts at `at` ("[...]", "(...)"), or npos.
std::size_t group_end(std::string_view text, std::size_t at) {
  char open = text[at];
  char close = open == '[' ? ']' : ')';
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == open) ++depth;
    if (text[i] == close && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// Whether the text from a declaration's start to its "{" opens a body of items: a container
// word, and no parameters or value; attributes ("[[nodiscard]]", "#[cfg(test)]",
// "@Named(\"x\")") are looked through.
bool opens_container(std::string_view head) {
  bool container = false;
  for (std::size_t i = 0; i < head.size();) {
    char c = head[i];
    if (c == '[') {
      i = group_end(head, i);
      if (i == std::string_view::npos) return false;
    } else if (c == '@') {
      ++i;
      while (i < head.size() && (is_word_char(head[i]) || head[i] == '.')) ++i;
      if (i < head.size() && head[i] == '(') {
        i = group_end(head, i);
        if (i == std::string_view::npos) return false;
      }
    } else if (c == '(' || c == ')' || c == '=' || c == ';' || c == '{' || c == '}') {
      return false;
    } else if (is_word_char(c)) {
      std::size_t end = i;
      while (end < head.size() && is_word_char(head[end])) ++end;
      container = container || std::ranges::find(CONTAINER_WORDS, head.substr(i, end - i)) != CONTAINER_WORDS.end();
      i = end;
    } else {
      ++i;
    }
  }
  return container;
}

// An open bracket; a "{" that opens a container's body keeps where its declaration starts.
struct Frame {
  char bracket = '{';
  bool container = false;
  std::size_t conditionals = 0;  // preprocessor conditionals open where it opened
  std::size_t opener_start = 0;
  std::size_t open = 0;
  std::size_t close = std::string_view::npos;
  bool split = false;  // a preprocessor branch ended or turned inside it
  // Its declaration starts the opener: no bracket group closed in it has cut off its start
  // ("value is { text: string } {", "void f(S s = S{}) {").
  bool whole_opener = false;
  bool ends_declaration = false;  // its "}" ends the declaration
};

struct RawCut {
  std::uint64_t line;
  std::size_t offset;
  std::vector<std::size_t> frames;
};

class Scan {
 public:
  Scan(std::string_view text, const Lexis& lexis) : text_(text), lexis_(lexis) {}

  std::vector<ItemCut> run() {
    while (!derailed_ && at_ < text_.size()) step();
    // A scan that lost its way or ends inside something may have misread any part of the text.
    if (derailed_ || !open_.empty() || !templates_.empty() || conditionals_ != 0) return {};
    std::vector<ItemCut> cuts;
    for (const RawCut& raw : cuts_) {
      if (!cuttable_within(raw.frames)) continue;
      ItemCut cut{raw.line, raw.offset, {}};
      for (std::size_t index : raw.frames) {
        const Frame& frame = frames_[index];
        std::size_t end = frame.close + 1;
        while (end < text_.size() && (is_space(text_[end]) || text_[end] == ';')) ++end;
        cut.bodies.push_back(EnclosingBody{frame.opener_start, frame.open + 1, frame.close, end});
      }
      cuts.push_back(std::move(cut));
    }
    return cuts;
  }

 private:
  char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool looking_at(std::string_view word) const { return text_.substr(at_, word.size()) == word; }

  void newline() {
    previous_blank_ = !line_has_content_;
    line_has_content_ = false;
    ++line_;
    ++at_;
    if (!continued_ && (previous_blank_ || in_statement_body())) offer_cut();
    continued_ = false;
  }

  // Inside nothing but bodies of items, or in the body of statements of one such item (a
  // function's): its statements are items as well, each line that starts one a cut, blank
  // before it or not.
  bool cuttable_within(const std::vector<std::size_t>& frames) const {
    if (frames.empty()) return true;
    const Frame& innermost = frames_[frames.back()];
    bool innermost_cuttable = innermost.container || is_statement_body(innermost);
    return innermost_cuttable && std::all_of(frames.begin(), frames.end() - 1, [&](std::size_t i) { return frames_[i].container; });
  }

  // A "{" whose declaration is all of its opener and ends at its "}": a function's body, not a
  // type or a value within a declaration ("f(): { a: string } | undefined {").
  bool is_statement_body(const Frame& frame) const {
    if (frame.bracket != '{' || frame.split || !frame.whole_opener) return false;
    return frame.close == std::string_view::npos || frame.ends_declaration;  // still open: decided when it closes
  }

  // Whether what comes after the "}" at `close`, past blanks and comments, is another item,
  // the end of what holds it, or ";". Decided once, as the "}" closes: the scan stays linear.
  bool declaration_ends_after(std::size_t close) const {
    std::size_t at = close + 1;
    while (at < text_.size()) {
      std::string_view rest = text_.substr(at);
      if (is_space(text_[at]) || text_[at] == '\n') {
        ++at;
      } else if (rest.starts_with("//")) {
        at = text_.find('\n', at);
      } else if (rest.starts_with("/*")) {
        at = text_.find("*/", at + 2);
        if (at != std::string_view::npos) at += 2;
      } else {
        break;
      }
      if (at == std::string_view::npos) return true;
    }
    if (at >= text_.size()) return true;
    char next = text_[at];
    if (next == ';' || next == '}' || next == '@' || (next == '#' && lexis_.directives)) return true;
    return is_word_start(next) && !starts_with_continuing_word(at);
  }

  bool starts_with_continuing_word(std::size_t at) const {
    std::size_t end = at;
    while (end < text_.size() && is_word_char(text_[end])) ++end;
    return std::ranges::find(CONTINUING_WORDS, text_.substr(at, end - at)) != CONTINUING_WORDS.end();
  }

  bool in_statement_body() const {
    return !lexis_.python && !open_.empty() && open_.size() <= MOST_BODIES && !frames_[open_.back()].container &&
           cuttable_within(open_);
  }

  // A directive line, which leaves the item under way as it was. A body opened inside a
  // conditional that has since ended or turned to its other branch is no body to cut in.
  void directive() {
    line_has_content_ = true;
    std::size_t word = at_ + 1;
    while (word < text_.size() && is_space(text_[word])) ++word;
    std::size_t word_end = word;
    while (word_end < text_.size() && is_word_char(text_[word_end])) ++word_end;
    std::string_view name = text_.substr(word, word_end - word);
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      ++conditionals_;
    } else if (name == "else" || name == "elif" || name == "elifdef" || name == "elifndef" || name == "endif") {
      if (conditionals_ == 0) derailed_ = true;  // a branch of no conditional: broken, or misread
      for (std::size_t i : open_) {
        if (frames_[i].conditionals >= conditionals_) frames_[i].container = false, frames_[i].split = true;
      }
      if (name == "endif" && conditionals_ > 0) --conditionals_;
    }
    while (at_ < text_.size() && text_[at_] != '\n') {
      if (text_[at_] == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
        ++line_;
        ++at_;
      }
      ++at_;
    }
  }

  // A line after a blank line that starts an item where the one before ended: at column 0
  // of the file in Python; in the other languages at any indent, inside nothing but bodies of
  // items, and it may start with the item's comment or annotation.
  void offer_cut() {
    if (!templates_.empty() || open_.size() > MOST_BODIES) return;
    std::size_t first = at_;
    if (lexis_.python) {
      if (!open_.empty() || decorated_ || last_significant_ == ':') return;
      if (!is_word_start(peek()) && peek() != '@') return;
    } else {
      if (!cuttable_within(open_)) return;
      bool ended = last_significant_ == ';' || last_significant_ == '}' || last_significant_ == '\0' ||
                   (last_significant_ == '{' && !open_.empty());
      if (!ended) return;
      while (first < text_.size() && is_space(text_[first])) ++first;
      std::string_view rest = text_.substr(first);
      if (!(first < text_.size() && (is_word_start(text_[first]) || text_[first] == '@')) &&
          !rest.starts_with("//") && !rest.starts_with("/*")) {
        return;
      }
    }
    if (starts_with_continuing_word(first)) return;
    cuts_.push_back(RawCut{line_ + 1, at_, open_});
  }

  void significant(char c, std::size_t at) {
    if (!line_has_content_ && lexis_.python && open_.empty()) decorated_ = c == '@';
    line_has_content_ = true;
    last_significant_ = c;
    if (statement_start_ == std::string_view::npos) statement_start_ = at;
  }

  void step() {
    char c = peek();
    if (c == '\n') return newline();
    if (is_space(c)) {
      ++at_;
      return;
    }
    if (c == '\\' && peek(1) == '\n') {  // a line continued
      continued_ = true;
      at_ += 1;
      return;
    }
    if (lexis_.python ? c == '#' : looking_at("//")) return line_comment();
    if (lexis_.directives && c == '#' && !line_has_content_) return directive();
    if (!lexis_.python && looking_at("/*")) return block_comment();
    if (is_word_char(c)) return word();
    significant(c, at_);
    switch (c) {
      case '(': case '[': open(c); return;
      case '{':
        if (!templates_.empty() || lexis_.python) {
          open(c);
          return;
        }
        open(c);
        frames_.back().container =
            statement_start_ < at_ - 1 && opens_container(text_.substr(statement_start_, at_ - 1 - statement_start_));
        frames_.back().opener_start = statement_start_;
        frames_.back().whole_opener = statement_start_ < at_ - 1 && is_word_start(text_[statement_start_]) &&
                                      !starts_with_continuing_word(statement_start_);
        statement_start_ = std::string_view::npos;
        return;
      case ';':
        statement_start_ = std::string_view::npos;
        ++at_;
        return;
      case ')': close('('); return;
      case ']': close('['); return;
      case '}':
        if (!templates_.empty() && templates_.back() == open_.size()) {
          templates_.pop_back();
          ++at_;
          return template_literal();
        }
        close('{');
        statement_start_ = std::string_view::npos;
        return;
      case '"': return quoted_string();
      case '\'': return single_quote();
      case '`':
        if (lexis_.template_literals) {
          ++at_;
          return template_literal();
        }
        if (lexis_.raw_backticks) return until("`", 1, false);
        ++at_;
        return;
      case '@':
        if (lexis_.verbatim && peek(1) == '"') return verbatim_string(1);
        if (lexis_.verbatim && peek(1) == '$' && peek(2) == '"') return verbatim_string(2);
        ++at_;
        return;
      case '$':
        if (lexis_.verbatim && peek(1) == '@' && peek(2) == '"') return verbatim_string(2);
        ++at_;
        return;
      default: ++at_; return;
    }
  }

  void open(char bracket) {
    frames_.push_back(Frame{bracket, false, conditionals_, 0, at_});
    open_.push_back(frames_.size() - 1);
    ++at_;
  }

  void close(char bracket) {
    // More closed than opened, or crossed brackets: the scan lost its way.
    if (open_.empty() || frames_[open_.back()].bracket != bracket) {
      derailed_ = true;
      return;
    }
    Frame& frame = frames_[open_.back()];
    frame.close = at_;
    if (frame.bracket == '{' && frame.whole_opener) frame.ends_declaration = declaration_ends_after(at_);
    open_.pop_back();
    ++at_;
  }

  // A name or a number, and the raw strings a prefix opens.
  void word() {
    std::size_t start = at_;
    while (is_word_char(peek())) ++at_;
    std::string_view name = text_.substr(start, at_ - start);
    significant(name.back(), start);
    if (lexis_.cpp_raw && peek() == '"' && (name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR")) {
      return cpp_raw_string();
    }
    if (lexis_.rust_raw && (name == "r" || name == "br" || name == "cr") && (peek() == '"' || peek() == '#')) {
      return rust_raw_string();
    }
    bool number = name.front() >= '0' && name.front() <= '9';
    if (number && lexis_.digit_separators) {
      while (peek() == '\'' && is_word_char(peek(1))) {
        ++at_;
        while (is_word_char(peek())) ++at_;
      }
    }
  }

  void line_comment() {
    line_has_content_ = true;
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
  }

  void block_comment() {
    line_has_content_ = true;
    at_ += 2;
    int open = 1;
    while (at_ < text_.size()) {
      if (looking_at("*/")) {
        at_ += 2;
        if (--open == 0) return;
      } else if (lexis_.nested_comments && looking_at("/*")) {
        at_ += 2;
        ++open;
      } else {
        if (text_[at_] == '\n') ++line_;
        ++at_;
      }
    }
    derailed_ = true;
  }

  // Skips to the end of a literal opened `open` bytes back; derails at the end of the text or,
  // for a one-line literal, at a line feed no backslash escapes.
  void until(std::string_view close, std::size_t open, bool escapes, bool one_line = false) {
    at_ += open;
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (escapes && c == '\\' && at_ + 1 < text_.size()) {
        if (text_[at_ + 1] == '\n') ++line_;
        at_ += 2;
        continue;
      }
      if (looking_at(close)) {
        at_ += close.size();
        return;
      }
      if (c == '\n') {
        if (one_line) break;
        ++line_;
      }
      ++at_;
    }
    derailed_ = true;
  }

  void quoted_string() {
    if (lexis_.triple_quotes && looking_at("\"\"\"")) return until("\"\"\"", 3, lexis_.triple_escapes);
    until("\"", 1, true, !lexis_.multiline_strings);
  }

  void single_quote() {
    if (lexis_.python && looking_at("'''")) return until("'''", 3, true);
    if (lexis_.quote_strings || lexis_.char_literals) return until("'", 1, true, true);
    if (!lexis_.rust_quotes) {
      ++at_;
      return;
    }
    // 'a' and '\n' are characters; 'a alone is a lifetime or a label.
    if (peek(1) == '\\') return until("'", 1, true, true);
    std::size_t width = 1;
    auto lead = static_cast<unsigned char>(peek(1));
    if (lead >= 0xF0) width = 4;
    else if (lead >= 0xE0) width = 3;
    else if (lead >= 0xC0) width = 2;
    if (peek(1) != '\n' && peek(1 + width) == '\'') {
      at_ += 2 + width;
      return;
    }
    ++at_;
  }

  void verbatim_string(std::size_t prefix) {
    at_ += prefix + 1;
    while (at_ < text_.size()) {
      if (looking_at("\"\"")) {
        at_ += 2;
        continue;
      }
      if (text_[at_] == '"') {
        ++at_;
        return;
      }
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
    derailed_ = true;
  }

  void cpp_raw_string() {
    std::size_t paren = text_.find('(', at_);
    if (paren == std::string_view::npos || paren - at_ > 17) {
      derailed_ = true;
      return;
    }
    std::string close = ")" + std::string(text_.substr(at_ + 1, paren - at_ - 1)) + "\"";
    until(close, paren + 1 - at_, false);
  }

  void rust_raw_string() {
    std::size_t hashes = 0;
    while (peek(hashes) == '#') ++hashes;
    if (peek(hashes) != '"') return;  // r#ident, a raw identifier
    until("\"" + std::string(hashes, '#'), hashes + 1, false);
  }

  // Inside a template literal: to its end, or into an interpolation that a "}" at this depth
  // closes.
  void template_literal() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c == '\\') {
        if (peek(1) == '\n') ++line_;
        at_ += 2;
        continue;
      }
      if (c == '`') {
        ++at_;
        return;
      }
      if (c == '$' && peek(1) == '{') {
        at_ += 2;
        templates_.push_back(open_.size());
        return;
      }
      if (c == '\n') ++line_;
      ++at_;
    }
    derailed_ = true;
  }

  std::string_view text_;
  const Lexis& lexis_;
  std::size_t at_ = 0;
  std::uint64_t line_ = 0;  // 0-based line of `at_`
  std::vector<Frame> frames_;    // every bracket opened so far
  std::vector<std::size_t> open_;  // those still open, innermost last
  std::size_t statement_start_ = std::string_view::npos;  // of the declaration or statement under way
  std::size_t conditionals_ = 0;  // preprocessor conditionals open
  std::vector<std::size_t> templates_;  // depths at which an interpolation's "}" resumes its template
  char last_significant_ = '\0';
  bool line_has_content_ = false;
  bool previous_blank_ = false;
  bool continued_ = false;
  bool decorated_ = false;
  bool derailed_ = false;
  std::vector<RawCut> cuts_;
};

}  // namespace

namespace {

// The length of the line at `at`, without its line feed.
std::string_view line_at(std::string_view text, std::size_t at) {
  std::size_t end = text.find('\n', at);
  return text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
}

std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// "###" at column 0 followed by a blank or the end: a heading's level, else 0.
std::size_t heading_level(std::string_view line) {
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  if (level == 0 || level > 6) return 0;
  return level == line.size() || line[level] == ' ' || line[level] == '\t' ? level : 0;
}

// The fence a line opens ("```", "~~~~"), or nothing.
std::string_view fence_of(std::string_view line) {
  std::string_view rest = line.substr(indent_of(line));
  if (indent_of(line) > 3 || rest.empty() || (rest.front() != '`' && rest.front() != '~')) return {};
  std::size_t n = 0;
  while (n < rest.size() && rest[n] == rest.front()) ++n;
  return n >= 3 ? rest.substr(0, n) : std::string_view();
}

// The text that ends an HTML block of the kinds that run past blank lines, or nothing.
std::string_view html_block_end(std::string_view line) {
  std::string_view rest = line.substr(indent_of(line));
  if (indent_of(line) > 3 || !rest.starts_with('<')) return {};
  constexpr std::array<std::pair<std::string_view, std::string_view>, 8> blocks = {{
      {"<!--", "-->"}, {"<script", "</script>"}, {"<pre", "</pre>"}, {"<style", "</style>"},
      {"<textarea", "</textarea>"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}, {"<!", ">"}}};
  for (const auto& [open, close] : blocks) {
    if (rest.starts_with(open)) return close;
  }
  return {};
}

// A line of "=" or "-" under text makes that text a heading; a heading indented or in a
// container may or may not be a section's. The scan gives such texts up.
bool unsure_markdown_line(std::string_view line, bool previous_blank) {
  std::size_t indent = indent_of(line);
  std::string_view rest = line.substr(indent);
  if (indent > 0 && indent <= 3 && rest.starts_with('#')) return true;
  if (previous_blank || indent > 3 || rest.empty() || (rest.front() != '=' && rest.front() != '-')) return false;
  std::size_t n = rest.find_first_not_of(rest.front());
  return n == std::string_view::npos || rest.find_first_not_of(" \t", n) == std::string_view::npos;
}

// Markdown's items are its sections: a heading's runs to the next of its level or above. Each
// heading at column 0 after a blank line is a cut, inside the sections of the headings above
// it; those headings' lines stand for the bodies' openings, and a section has no closing.
std::vector<ItemCut> markdown_cuts(std::string_view text) {
  if (text.starts_with("---") || text.starts_with("+++")) return {};  // metadata
  std::vector<EnclosingBody> bodies;
  std::vector<std::pair<std::size_t, std::size_t>> open;  // level and body of each open section
  std::vector<std::pair<ItemCut, std::vector<std::size_t>>> cuts;  // with the bodies around each
  std::string_view inside_until;  // the end of a fence or an HTML block
  bool in_fence = false;
  bool html_until_blank = false;
  bool previous_blank = true;
  std::uint64_t line = 0;
  for (std::size_t at = 0; at < text.size(); ++line) {
    std::string_view current = line_at(text, at);
    std::size_t next = std::min(at + current.size() + 1, text.size());
    bool blank = current.find_first_not_of(" \t\r") == std::string_view::npos;
    std::string_view rest = current.substr(indent_of(current));
    if (html_until_blank) {
      html_until_blank = !blank;
    } else if (!inside_until.empty()) {
      std::string_view fence = fence_of(current);
      bool ends = in_fence ? fence.size() >= inside_until.size() && fence.front() == inside_until.front() &&
                                 rest.find_first_not_of(" \t\r", fence.size()) == std::string_view::npos
                           : current.find(inside_until) != std::string_view::npos;
      if (ends) inside_until = {};
    } else if (std::string_view fence = fence_of(current); !fence.empty()) {
      inside_until = fence;
      in_fence = true;
    } else if (std::string_view end = html_block_end(current); !end.empty()) {
      in_fence = false;
      if (rest.find(end, 1) == std::string_view::npos) inside_until = end;
    } else if (indent_of(current) <= 3 && rest.size() > 1 && rest.front() == '<' &&
               (is_word_start(rest[1]) || rest[1] == '/')) {
      html_until_blank = true;
    } else if (unsure_markdown_line(current, previous_blank)) {
      return {};
    } else if (std::size_t level = heading_level(current)) {
      while (!open.empty() && open.back().first >= level) {
        bodies[open.back().second].closer_start = bodies[open.back().second].closer_end = at;
        open.pop_back();
      }
      if (previous_blank) {
        std::vector<std::size_t> within;
        for (const auto& section : open) within.push_back(section.second);
        cuts.emplace_back(ItemCut{line + 1, at, {}}, std::move(within));
      }
      bodies.push_back(EnclosingBody{at, next, text.size(), text.size()});
      open.emplace_back(level, bodies.size() - 1);
    }
    previous_blank = blank;
    at = next;
  }
  if (!inside_until.empty()) return {};
  std::vector<ItemCut> out;
  for (auto& [cut, within] : cuts) {
    for (std::size_t i : within) cut.bodies.push_back(bodies[i]);
    out.push_back(std::move(cut));
  }
  return out;
}

}  // namespace

std::vector<ItemCut> item_cuts(std::string_view text, Language language) {
  if (language == Language::Markdown) return markdown_cuts(text);
  auto lexis = lexis_of(language);
  if (!lexis) return {};
  return Scan(text, *lexis).run();
}

}  // namespace vesk
