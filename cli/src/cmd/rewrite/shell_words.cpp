#include "cmd/rewrite/shell_words.hpp"

#include <algorithm>

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  ShellWords run() {
    while (pos_ < source_.size() && !out_.hazard) step();
    if (quote_ != Quote::None) out_.unclosed_quote = true;
    finish_word();
    return std::move(out_);
  }

 private:
  enum class Quote { None, Single, Double };

  void step() {
    char c = source_[pos_];
    if (quote_ == Quote::Single) return single_quoted(c);
    if (quote_ == Quote::Double) return double_quoted(c);
    if (is_blank(c)) {
      finish_word();
      ++pos_;
      return;
    }
    switch (c) {
      case '\'': start_word(); quote_ = Quote::Single; ++pos_; return;
      case '"': start_word(); quote_ = Quote::Double; ++pos_; return;
      case '\\': escaped(); return;
      case '>': redirect_output(); return;
      case '<': case '&': case '|': case ';': case '(': case ')':
        out_.hazard = true;
        return;
      default: start_word(); text_ += c; ++pos_; return;
    }
  }

  void single_quoted(char c) {
    if (c == '\'') quote_ = Quote::None;
    else text_ += c;
    ++pos_;
  }

  void double_quoted(char c) {
    if (c == '"') {
      quote_ = Quote::None;
    } else if (c == '\\' && pos_ + 1 < source_.size() &&
               std::string_view("$`\"\\").find(source_[pos_ + 1]) != std::string_view::npos) {
      text_ += source_[++pos_];
    } else {
      text_ += c;
    }
    ++pos_;
  }

  void escaped() {
    start_word();
    if (pos_ + 1 < source_.size()) ++pos_;
    text_ += source_[pos_++];
  }

  // "N>target" with N other than 1 and ">&N" leave standard output alone; any other ">"
  // sends it to a file.
  void redirect_output() {
    std::string_view fd = in_word_ ? source_.substr(begin_, pos_ - begin_) : std::string_view{};
    bool numbered = all_digits(fd);
    if (in_word_ && !numbered) {
      out_.hazard = true;  // "a.rs>b.rs": the word ends, standard output goes to b.rs
      return;
    }
    start_word();
    ++pos_;
    bool duplicate = pos_ < source_.size() && source_[pos_] == '&';
    if (duplicate) {
      ++pos_;
      std::size_t digits = pos_;
      while (pos_ < source_.size() && is_digit(source_[pos_])) ++pos_;
      bool closes = pos_ < source_.size() && source_[pos_] == '-';
      if (closes) ++pos_;
      bool ends = pos_ == source_.size() || is_blank(source_[pos_]);
      if (pos_ == digits || !ends) {
        out_.hazard = true;  // ">&file" sends both streams to a file
        return;
      }
      redirection_ = true;
      return;
    }
    if (!numbered || fd == "1") {
      out_.hazard = true;
      return;
    }
    // The target of a stream other than standard output belongs to this word.
    if (pos_ < source_.size() && (source_[pos_] == '>' || source_[pos_] == '|')) ++pos_;
    while (pos_ < source_.size() && is_blank(source_[pos_])) ++pos_;
    if (!consume_target()) {
      out_.hazard = true;
      return;
    }
    redirection_ = true;
    finish_word();
  }

  // Reads a redirection target up to the next unquoted blank; false when there is none.
  bool consume_target() {
    std::size_t start = pos_;
    char quote = 0;
    while (pos_ < source_.size()) {
      char c = source_[pos_];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\\' || c == '"') {
        if (c == '"') quote = c;
        else if (pos_ + 1 < source_.size()) ++pos_;
      } else if (c == '\'') {
        quote = c;
      } else if (is_blank(c)) {
        break;
      } else if (std::string_view("<>&|;()").find(c) != std::string_view::npos) {
        return false;
      }
      ++pos_;
    }
    if (quote != 0) out_.unclosed_quote = true;
    return pos_ > start;
  }

  void start_word() {
    if (in_word_) return;
    in_word_ = true;
    begin_ = pos_;
  }

  void finish_word() {
    if (!in_word_) return;
    out_.words.push_back(ShellWord{std::move(text_), begin_, pos_, redirection_});
    text_.clear();
    in_word_ = false;
    redirection_ = false;
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  Quote quote_ = Quote::None;
  bool in_word_ = false;
  bool redirection_ = false;
  std::size_t begin_ = 0;
  std::string text_;
  ShellWords out_;
};

}  // namespace

ShellWords lex_shell_words(std::string_view source) { return Lexer(source).run(); }

std::string_view trim_ascii_blanks(std::string_view text) {
  constexpr std::string_view BLANKS = " \t\n\r\f\v";
  std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace vesk
