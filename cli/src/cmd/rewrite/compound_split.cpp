#include "cmd/rewrite/compound.hpp"

#include <cstddef>

#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> split_blank(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

// Works on bytes: every character that matters here is ASCII, and UTF-8 continuation
// bytes never equal an ASCII one.
class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  CompoundSplit run() {
    CompoundSplit out;
    for (pos_ = 0; pos_ < text_.size(); ++pos_) {
      if (!step()) return out;  // Unsupported
    }
    if (quote_ != 0) return out;
    if (!found_operator_) {
      out.kind = SplitKind::Simple;
      out.tokens = split_blank(text_);
      return out;
    }
    close_segment(text_.size(), ShellOperator::End);
    out.kind = SplitKind::Compound;
    out.segments = std::move(segments_);
    return out;
  }

 private:
  bool step() {
    char c = text_[pos_];
    if (quote_ == '\'') {
      if (c == '\'') quote_ = 0;
      return true;
    }
    if (quote_ == '"') {
      if (c == '"') quote_ = 0;
      else if (c == '\\' && pos_ + 1 < text_.size()) ++pos_;
      return true;
    }
    if (c == '\'' || c == '"') {
      quote_ = c;
      return true;
    }
    char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (c == '`' || (c == '$' && (next == '(' || next == '{')) || (c == '<' && next == '<')) {
      return false;
    }
    // A line end separates commands as ";" does, but is not split on here.
    if (c == '\n' || c == '\r') return false;
    if (c == '(') {
      ++depth_;
      return true;
    }
    if (c == ')') {
      if (depth_ > 0) --depth_;
      return true;
    }
    if (depth_ == 0) operator_at(c, next);
    return true;
  }

  void operator_at(char c, char next) {
    if (c == '&' && next == '&' && !(pos_ > 0 && text_[pos_ - 1] == '>')) {
      close_segment(pos_, ShellOperator::And);
      pos_ += 1;
    } else if (c == '|' && next == '|') {
      close_segment(pos_, ShellOperator::Or);
      pos_ += 1;
    } else if (c == '|') {
      close_segment(pos_, ShellOperator::Pipe);
    } else if (c == ';') {
      close_segment(pos_, ShellOperator::Semicolon);
    } else {
      return;
    }
    found_operator_ = true;
    start_ = pos_ + 1;
    depth_ = 0;
  }

  void close_segment(std::size_t end, ShellOperator op) {
    std::string_view piece = text_.substr(start_, end - start_);
    std::vector<std::string> tokens = split_blank(piece);
    if (tokens.empty()) return;
    segments_.push_back(Segment{std::move(tokens), op, std::string(trim_ascii_blanks(piece))});
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::size_t depth_ = 0;
  char quote_ = 0;
  bool found_operator_ = false;
  std::vector<Segment> segments_;
};

}  // namespace

std::string_view shell_operator_text(ShellOperator op) {
  switch (op) {
    case ShellOperator::And: return "&&";
    case ShellOperator::Or: return "||";
    case ShellOperator::Semicolon: return ";";
    case ShellOperator::Pipe: return "|";
    case ShellOperator::End: return "";
  }
  return "";
}

CompoundSplit split_compound(std::string_view text) { return Splitter(text).run(); }

}  // namespace vesk
