/*
 * Parses the TOML subset of Gemini CLI policy files in one pass over the text. PolicyReader::read
 * opens a new field map at each "[[rule]]" header and adds each "key = value" line to the latest
 * one. Every helper advances the shared position pos_ and signals failure with false or nullopt.
 * Any failure makes read_policy_rules return no rules at all, never a partial list.
 */
#include "cmd/hook/policy_toml.hpp"

#include <cstdint>

#include "util/utf8.hpp"

namespace vesk {
namespace {

class PolicyReader {
 public:
  explicit PolicyReader(std::string_view text) : text_(text) {}

  // Each turn starts at the first non-blank, non-comment character of a line and must end at a
  // line end; a key repeated within one rule, or any header other than "[[rule]]", rejects the
  // file.
  std::optional<std::vector<PolicyRuleFields>> read() {
    std::vector<PolicyRuleFields> rules;
    while (skip_blank_lines()) {
      if (peek() == '[') {
        if (!take("[[rule]]")) return std::nullopt;
        rules.emplace_back();
      } else {
        if (rules.empty()) return std::nullopt;  // top-level keys: not a shape Gemini takes
        std::optional<std::string> key = read_key();
        if (!key || !skip_spaces_then('=')) return std::nullopt;
        std::optional<PolicyValue> value = read_value();
        if (!value || rules.back().contains(*key)) return std::nullopt;
        rules.back().emplace(std::move(*key), std::move(*value));
      }
      if (!at_line_end()) return std::nullopt;
    }
    return rules;
  }

 private:
  // Gives '\0' past the end, so comparisons with real characters fail there without a bounds
  // check.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool done() const { return pos_ >= text_.size(); }

  bool take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  void skip_spaces() {
    while (!done() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }

  void skip_comment() {
    if (peek() != '#') return;
    while (!done() && peek() != '\n') ++pos_;
  }

  // Blanks, comments and line ends; false at the end of the text.
  bool skip_blank_lines() {
    for (;;) {
      skip_spaces();
      skip_comment();
      if (done()) return false;
      if (peek() == '\n') {
        ++pos_;
      } else if (take("\r\n")) {
      } else {
        // A lone '\r' lands here as content and then fails as a key.
        return true;
      }
    }
  }

  bool at_line_end() {
    skip_spaces();
    skip_comment();
    // Only spaces and a comment may follow a value on its line.
    return done() || peek() == '\n' || text_.substr(pos_, 2) == "\r\n";
  }

  bool skip_spaces_then(char c) {
    skip_spaces();
    if (peek() != c) return false;
    ++pos_;
    skip_spaces();
    return true;
  }

  // Within an array: blanks, comments and line ends.
  void skip_array_space() {
    for (;;) {
      skip_spaces();
      skip_comment();
      // Unlike skip_blank_lines this does not stop at the end; peek() then gives '\0' and the
      // caller fails.
      if (peek() == '\n') {
        ++pos_;
      } else if (!take("\r\n")) {
        return;
      }
    }
  }

  std::optional<std::string> read_key() {
    // A bare key is one run of letters, digits, '_' and '-': a dotted key "a.b" stops at '.' and
    // fails the '=' check.
    if (peek() == '"' || peek() == '\'') return read_string();
    std::size_t begin = pos_;
    while (!done()) {
      char c = peek();
      bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      if (!bare) break;
      ++pos_;
    }
    if (pos_ == begin) return std::nullopt;
    return std::string(text_.substr(begin, pos_ - begin));
  }

  bool read_escape(std::string& out) {
    if (done()) return false;
    char c = text_[pos_++];
    switch (c) {
      case 'b': out += '\b'; return true;
      case 't': out += '\t'; return true;
      case 'n': out += '\n'; return true;
      case 'f': out += '\f'; return true;
      case 'r': out += '\r'; return true;
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case 'u':
      case 'U': {
        std::size_t digits = c == 'u' ? 4 : 8;
        if (pos_ + digits > text_.size()) return false;
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          char h = text_[pos_++];
          int v = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (v < 0) return false;
          code = code * 16 + static_cast<std::uint32_t>(v);
        }
        // Surrogate halves and values above U+10FFFF have no UTF-8 form, so the string is
        // rejected.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        out += encode_utf8(static_cast<char32_t>(code));
        return true;
      }
      default: return false;
    }
  }

  // Basic and literal strings, one-line and multi-line.
  std::optional<std::string> read_string() {
    char quote = peek();
    // Three equal quotes open a multi-line string, and the same three close it.
    bool multi = text_.substr(pos_, 3) == std::string(3, quote);
    pos_ += multi ? 3 : 1;
    if (multi) take("\r\n") || take("\n");  // a line end right after the opening is dropped
    std::string out;
    for (;;) {
      if (done()) return std::nullopt;
      if (multi ? text_.substr(pos_, 3) == std::string(3, quote) : peek() == quote) {
        pos_ += multi ? 3 : 1;
        return out;
      }
      char c = text_[pos_++];
      // A raw line end inside a one-line string rejects the file.
      if (c == '\n' && !multi) return std::nullopt;
      // Backslashes are escapes only in double-quoted strings; single-quoted ones keep them as
      // written.
      if (c == '\\' && quote == '"') {
        if (multi && (peek() == '\n' || peek() == ' ' || peek() == '\t' || peek() == '\r')) {
          // A line-ending backslash joins the lines.
          while (!done() && (peek() == '\n' || peek() == ' ' || peek() == '\t' || peek() == '\r')) ++pos_;
          continue;
        }
        if (!read_escape(out)) return std::nullopt;
        continue;
      }
      out += c;
    }
  }

  // A number, a boolean or a date: kept as text.
  std::optional<std::string> read_bare_scalar() {
    // The run is not checked as a real number, boolean or date, so "1.2.3" or "truex" is kept too.
    std::size_t begin = pos_;
    while (!done()) {
      char c = peek();
      bool part = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '+' || c == '.' || c == ':';
      if (!part) break;
      ++pos_;
    }
    if (pos_ == begin) return std::nullopt;
    return std::string(text_.substr(begin, pos_ - begin));
  }

  // One level only: an array of scalars, or an inline table of scalars.
  std::optional<PolicyValue> read_value() {
    PolicyValue value;
    char c = peek();
    if (c == '"' || c == '\'') {
      std::optional<std::string> text = read_string();
      if (!text) return std::nullopt;
      value.strings.push_back(std::move(*text));
      return value;
    }
    // A single string goes to strings with is_list false; a bare value goes to other, with strings
    // left empty.
    if (c == '[') return read_array();
    if (c == '{') return read_inline_table();
    std::optional<std::string> bare = read_bare_scalar();
    if (!bare) return std::nullopt;
    value.other = std::move(*bare);
    return value;
  }

  std::optional<PolicyValue> read_array() {
    PolicyValue value;
    value.is_list = true;
    ++pos_;
    for (;;) {
      skip_array_space();
      if (peek() == ']') {
        ++pos_;
        return value;
      }
      char c = peek();
      if (c == '"' || c == '\'') {
        std::optional<std::string> text = read_string();
        if (!text) return std::nullopt;
        value.strings.push_back(std::move(*text));
      } else {
        // A nested array or inline table starts with a character the bare reader refuses, so it
        // fails here.
        std::optional<std::string> bare = read_bare_scalar();
        if (!bare) return std::nullopt;
        // Bare items are joined, each followed by a space: [1, 2] gives "1 2 "; a mix fills both
        // strings and other.
        value.other += *bare + ' ';
      }
      skip_array_space();
      // A trailing comma is accepted, since the next turn finds ']'.
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != ']') {
        return std::nullopt;
      }
    }
  }

  std::optional<PolicyValue> read_inline_table() {
    // The whole table text from '{' to '}' is kept raw in other; only spaces and tabs are skipped,
    // so it must stay on one line.
    std::size_t begin = pos_++;
    skip_spaces();
    if (peek() == '}') {
      ++pos_;
      return PolicyValue{.strings = {}, .is_list = false, .other = std::string(text_.substr(begin, pos_ - begin))};
    }
    for (;;) {
      skip_spaces();
      // Values are strings or bare scalars only; keys and values are checked but not stored.
      if (!read_key() || !skip_spaces_then('=')) return std::nullopt;
      char c = peek();
      if (c == '"' || c == '\'') {
        if (!read_string()) return std::nullopt;
      } else if (!read_bare_scalar()) {
        return std::nullopt;
      }
      skip_spaces();
      if (peek() == '}') {
        ++pos_;
        return PolicyValue{.strings = {}, .is_list = false, .other = std::string(text_.substr(begin, pos_ - begin))};
      }
      if (peek() != ',') return std::nullopt;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<PolicyRuleFields>> read_policy_rules(std::string_view text) {
  if (text.size() > POLICY_FILE_MAX_BYTES) return std::nullopt;
  return PolicyReader(text).read();
}

}  // namespace vesk
