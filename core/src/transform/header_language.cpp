#include "transform/header_language.hpp"

#include <array>
#include <cstddef>

namespace vesk {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Walks the code of a C or C++ text one token at a time, skipping comments, string and
// character literals, preprocessor lines and attributes written as [[...]].
class CodeTokens {
 public:
  explicit CodeTokens(std::string_view text) : text_(text) {}

  // The next token (a word or one punctuation character, "::" as one), empty at the end.
  std::string_view next() {
    skip_non_code();
    if (at_ >= text_.size()) return {};
    const std::size_t start = at_;
    if (is_word_char(text_[at_])) {
      while (at_ < text_.size() && is_word_char(text_[at_])) ++at_;
    } else {
      at_ += text_.substr(at_, 2) == "::" ? 2 : 1;
    }
    line_start_ = false;
    return text_.substr(start, at_ - start);
  }

 private:
  void skip_non_code() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        line_start_ = true;
        ++at_;
      } else if (is_blank(c)) {
        ++at_;
      } else if (c == '\\' && text_.substr(at_ + 1, 1) == "\n") {
        at_ += 2;  // a continued line is one line
      } else if (c == '#' && line_start_) {
        skip_directive();
      } else if (text_.substr(at_, 2) == "//") {
        skip_to_line_end();
      } else if (text_.substr(at_, 2) == "/*") {
        std::size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else if (c == '"' || c == '\'') {
        skip_literal(c);
      } else if (text_.substr(at_, 2) == "[[") {
        std::size_t end = text_.find("]]", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // A directive runs to the end of its line and over its continued lines.
  void skip_directive() {
    while (at_ < text_.size() && text_[at_] != '\n') {
      if (text_.substr(at_, 2) == "/*") {
        std::size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
        continue;
      }
      at_ += text_[at_] == '\\' ? 2 : 1;
    }
  }

  void skip_to_line_end() {
    std::size_t end = text_.find('\n', at_);
    at_ = end == std::string_view::npos ? text_.size() : end;
  }

  // Up to the closing quote, or the end of the line for an unclosed one.
  void skip_literal(char quote) {
    ++at_;
    while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n') {
      at_ += text_[at_] == '\\' ? 2 : 1;
    }
    if (at_ < text_.size() && text_[at_] == quote) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool line_start_ = true;
};

bool is_name(std::string_view token) {
  return !token.empty() && is_word_char(token.front()) && !(token.front() >= '0' && token.front() <= '9');
}

constexpr std::array<std::string_view, 3> kAccessSpecifiers = {"public", "private", "protected"};

// Whether `word` followed by `next` is a construct only C++ has.
bool is_cpp_pair(std::string_view word, std::string_view next) {
  if (word == "template") return next == "<";
  if (word == "namespace") return next == "{" || is_name(next);
  if (word == "class") return is_name(next);
  for (std::string_view access : kAccessSpecifiers) {
    if (word == access) return next == ":";
  }
  return false;
}

}  // namespace

bool has_cpp_construct(std::string_view source) {
  CodeTokens tokens(source);
  std::string_view previous;
  for (std::string_view token = tokens.next(); !token.empty(); token = tokens.next()) {
    if (token == "::" || is_cpp_pair(previous, token)) return true;
    previous = token;
  }
  return false;
}

bool language_told_by_text(std::string_view path) {
  return language_from_path(path) == Language::C && path.ends_with(".h");
}

std::optional<Language> language_of_file(std::string_view path, std::string_view source) {
  if (language_told_by_text(path) && has_cpp_construct(source)) return Language::Cpp;
  return language_from_path(path);
}

}  // namespace vesk
