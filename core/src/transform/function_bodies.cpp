/*
 * Finds the parts of a C or C++ text that lie outside function bodies, so a parser can be given
 * only those ranges. BodyScanner reads the text once, skipping blanks, comments, directive lines
 * and literals. read_code keeps state for the current statement: parentheses, "=", ":" and the
 * last code character, and end_statement resets it at each ";", "{" and "}". open_brace sorts each
 * "{" into a declaration group, a function body or another brace, and a stack of Brace kinds
 * matches each "}" to its opener. When a body closes after a ";" of its own, leave_out_body cuts
 * the range there, and ranges ends with the range still open.
 */
#include "transform/function_bodies.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "transform/c_text.hpp"
#include "transform/text_rows.hpp"

namespace vesk {
namespace {

// A newline is not blank here: ranges handles it apart, for the row count and for the start of a
// line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A whole word only: "namespace" matches "namespace x" but not "namespaces".
bool starts_with_word(std::string_view text, std::string_view word) {
  return text.starts_with(word) && (text.size() == word.size() || !is_word_char(text[word.size()]));
}

// Whether a statement that starts at `at` and opens a brace after `last_code` opens a group
// of declarations: "namespace x {", "inline namespace v1 {", "extern "C" {".
bool opens_declaration_group(std::string_view text, std::size_t at, char last_code) {
  std::string_view statement = text.substr(at);
  // extern opens a group only when the last code before the brace is a literal's quote, as in
  // extern "C" {. For extern "C" void f() { this returns false and the brace goes on to the body
  // test.
  if (starts_with_word(statement, "extern")) return last_code == '"';
  if (starts_with_word(statement, "inline")) {
    // Drops "inline" and the blanks after it; when only blanks follow, find_first_not_of gives
    // npos and min keeps remove_prefix within the size.
    statement.remove_prefix(6);
    statement.remove_prefix(std::min(statement.size(), statement.find_first_not_of(" \t\r\n")));
  }
  return starts_with_word(statement, "namespace");
}

// Group is a namespace or extern "C" brace, inside which declarations still count as outside any
// brace. Body is a function body. Other is any other brace, counted in others_.
enum class Brace : std::uint8_t { Group, Body, Other };

class BodyScanner {
 public:
  // rows_ gets the row of start and the offset its line starts at, start minus its column.
  BodyScanner(std::string_view text, std::size_t start, TSPoint start_point)
      : text_(text), rows_(text, start_point.row, start - start_point.column) {}

  std::vector<TSRange> ranges(std::size_t start) {
    range_start_ = start;
    range_start_point_ = rows_.point_at(start);
    bool line_start = true;
    for (std::size_t at = start; at < text_.size();) {
      const char c = text_[at];
      if (c == '\n') {
        rows_.new_line(at);
        line_start = true;
        ++at;
        continue;
      }
      if (is_blank(c)) {
        ++at;
        continue;
      }
      // Only when '#' is the first code character of a line; elsewhere it is code.
      if (line_start && c == '#') {  // a directive, with its continuation lines
        at = rows_.skip(at, continued_line_end(text_, at));
        continue;
      }
      line_start = false;
      if (c == '/' && at + 1 < text_.size() && (text_[at + 1] == '*' || text_[at + 1] == '/')) {
        at = rows_.skip(at, text_[at + 1] == '*' ? block_comment_end(text_, at)
                                                 : continued_line_end(text_, at));
        continue;
      }
      // The first code character after a statement ended is where opens_declaration_group reads
      // the statement from.
      if (statement_start_ == kNone) statement_start_ = at;
      // A quote that is a digit separator, as in 1'000, is code and not a character literal.
      if (c == '"' || (c == '\'' && !is_digit_separator(text_, at))) {
        at = rows_.skip(at, literal_end(text_, at));
        // The quote stays as the last code, which tells extern "C" { from other braces.
        last_code_ = c;
        continue;
      }
      read_code(at, c);
      ++at;
    }
    // The open range runs to the end of the text; when no body was left out it covers all of
    // [start, end).
    ranges_.push_back({range_start_point_, rows_.point_at(text_.size()),
                       static_cast<std::uint32_t>(range_start_),
                       static_cast<std::uint32_t>(text_.size())});
    return std::move(ranges_);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void read_code(std::size_t at, char c) {
    switch (c) {
      case '(':
        // Any "(" opened from depth zero sets called_, so a later ":" is no base list: "A::A() :
        // x(1) {" still opens a body.
        if (parentheses_++ == 0) called_ = true;
        break;
      case ':':  // "class file : public BASE(x) {" is no function
        if (parentheses_ == 0 && !called_ && !(at + 1 < text_.size() && text_[at + 1] == ':') &&
            !(at > 0 && text_[at - 1] == ':')) {
          based_ = true;
        }
        break;
      case ')':
        if (parentheses_ > 0) --parentheses_;
        break;
      case '=':
        // An "=" at depth zero marks an initializer, so in "auto f = [](int x) {" the braces count
        // as Other.
        if (parentheses_ == 0) assigned_ = true;
        break;
      case ';':
        // A ";" inside parentheses, as in a for header, ends nothing.
        if (parentheses_ > 0) return;
        // Only a ";" directly in the body is kept, not one in a nested block; the last such ";"
        // wins.
        if (in_body_ && braces_.back() == Brace::Body) {
          statement_end_ = at;
          statement_end_point_ = rows_.point_at(at);
        }
        end_statement();
        return;
      case '{': open_brace(at); return;
      case '}':
        // A body with no ";" of its own, as in "void f() {}" or one that ends in a nested block,
        // stays whole in the ranges.
        if (close_brace() && statement_end_ != kNone) leave_out_body(at);
        return;
      default: break;
    }
    last_code_ = c;
  }

  // The body is read as its braces around its last statement's ";": bare braces could be a
  // C++ initializer list.
  void leave_out_body(std::size_t close) {
    // Two ranges: one up to and including the body's "{", then the ";" alone, one byte wide on its
    // row. The next range starts at the "}", so that is kept too. For "void f() { a; b; }" the
    // kept text is "void f() {", the ";" after b, and "}".
    ranges_.push_back({range_start_point_, body_inside_,
                       static_cast<std::uint32_t>(range_start_),
                       static_cast<std::uint32_t>(body_open_ + 1)});
    ranges_.push_back({statement_end_point_,
                       {statement_end_point_.row, statement_end_point_.column + 1},
                       static_cast<std::uint32_t>(statement_end_),
                       static_cast<std::uint32_t>(statement_end_ + 1)});
    range_start_ = close;
    range_start_point_ = rows_.point_at(close);
  }

  void open_brace(std::size_t at) {
    // A brace is sorted only at declaration level: no braces open but groups, and not inside a
    // body.
    const bool outside = others_ == 0 && !in_body_;
    Brace brace = Brace::Other;
    if (outside && statement_start_ != kNone &&
        opens_declaration_group(text_, statement_start_, last_code_)) {
      brace = Brace::Group;
    } else if (outside && last_code_ == ')' && !assigned_ && !based_) {
      brace = Brace::Body;
      in_body_ = true;
      body_open_ = at;
      body_inside_ = rows_.point_at(at + 1);
      statement_end_ = kNone;
    } else {
      ++others_;
    }
    braces_.push_back(brace);
    end_statement();
  }

  // Whether the brace closed a body.
  bool close_brace() {
    end_statement();
    // An unmatched "}" pops nothing and closes no body.
    if (braces_.empty()) return false;
    const Brace brace = braces_.back();
    braces_.pop_back();
    if (brace == Brace::Other) --others_;
    if (brace != Brace::Body) return false;
    in_body_ = false;
    return true;
  }

  void end_statement() {
    statement_start_ = kNone;
    assigned_ = false;
    called_ = false;
    based_ = false;
    parentheses_ = 0;
    last_code_ = ';';
  }

  std::string_view text_;
  std::vector<TSRange> ranges_;
  std::size_t range_start_ = 0;  // of the range being read
  TSPoint range_start_point_{};
  TextRows rows_;
  std::vector<Brace> braces_;
  std::size_t others_ = 0;  // braces open that are neither a group nor a body
  bool in_body_ = false;
  std::size_t body_open_ = 0;
  TSPoint body_inside_{};
  std::size_t statement_end_ = kNone;  // the ";" of the body's last statement of its own
  TSPoint statement_end_point_{};
  std::size_t statement_start_ = kNone;
  char last_code_ = ';';
  bool assigned_ = false;  // an "=" outside parentheses
  bool called_ = false;    // a "(" opened
  bool based_ = false;     // a ":" outside parentheses before any "("
  long parentheses_ = 0;
};

}  // namespace

std::vector<TSRange> ranges_outside_bodies(std::string_view text, std::size_t start,
                                           std::size_t end, TSPoint start_point) {
  // Cutting the text at end stops the scan and the last range there, while offsets stay those of
  // the whole text.
  return BodyScanner(text.substr(0, end), start, start_point).ranges(start);
}

}  // namespace vesk
