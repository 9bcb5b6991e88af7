/*
 * Splits a command line into simple commands and their words in one left-to-right pass, and
 * returns none as soon as it meets anything outside the accepted part of the grammar. Reader::run
 * calls step for each byte. step hands quotes, escapes, "$'", redirections and operators to their
 * own readers, which append unquoted text to text_ while begin_ holds the word's source start.
 * finish_word moves a word into current_, and each operator closes current_ into line_, tagged
 * with the operator that follows it. A refusal only clears ok_, which stops the loop.
 * lex_shell_words further requires exactly one command and no comment.
 */
#include "cmd/rewrite/shell_words.hpp"

#include <algorithm>
#include <array>

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Gives -1 for a non-hex byte. This includes the '\0' that at() returns past the end, so the loops
// that read hex digits stop at the line's end.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty text is false, so a '>' with nothing before it is never taken for a numbered descriptor.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Words that open or close a compound command where a command name stands.
constexpr std::array<std::string_view, 19> RESERVED_WORDS{
    "case", "do",    "done", "elif", "else",     "esac", "fi", "for", "function",
    "if",   "in",    "select", "then", "time",   "until", "while", "coproc", "[[", "]]"};

// A word counts as reserved only when its source bytes equal its text, that is, when it is written
// with no quotes or escapes. "'if'" and "\if" both have the text "if" but run a command named if.
bool is_reserved(const ShellWord& word, std::string_view source) {
  std::string_view written = source.substr(word.begin, word.end - word.begin);
  return written == word.text &&
         std::find(RESERVED_WORDS.begin(), RESERVED_WORDS.end(), written) != RESERVED_WORDS.end();
}

// NAME=... with the name unquoted.
bool is_assignment_word(const ShellWord& word, std::string_view source) {
  // Checks the written bytes, not the unquoted text. A="x y" is an assignment, while 'A'=1 and
  // 1A=x are not, and neither is =x, whose name is empty.
  std::string_view written = source.substr(word.begin, word.end - word.begin);
  std::size_t eq = written.find('=');
  if (eq == std::string_view::npos || eq == 0 || is_digit(written[0])) return false;
  return std::all_of(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
  });
}

class Reader {
 public:
  explicit Reader(std::string_view source) : source_(source) {}

  std::optional<ShellLine> run() {
    // Stays at the source's size unless step meets a comment.
    line_.code_end = source_.size();
    while (pos_ < source_.size() && ok_) step();
    if (!ok_) return std::nullopt;
    // The last word has no blank after it to end it, so it is flushed here.
    finish_word();
    // There is no open command. That leaves three cases: a blank line (accepted, with no
    // commands), a line ending in ";" such as "make ;" (accepted, the last command tagged
    // Semicolon), or a line ending in "&&", "||" or "|" (refused).
    if (!current_has_command()) {
      // Only a list may end with its operator, and only with ";".
      if (!current_.words.empty()) return std::nullopt;
      if (!line_.commands.empty() && line_.commands.back().op != ShellOperator::Semicolon) {
        return std::nullopt;
      }
    } else {
      close_command(ShellOperator::End);
    }
    // close_command can refuse a reserved word in program position.
    if (!ok_) return std::nullopt;
    return std::move(line_);
  }

 private:
  // Only sets the flag. Every caller returns right after it, and run's loop stops on the next
  // check.
  void refuse() { ok_ = false; }

  // Returns '\0' past the end, so a lookahead needs no bounds check of its own; a NUL in the
  // source is refused by step.
  char at(std::size_t i) const { return i < source_.size() ? source_[i] : '\0'; }

  void step() {
    char c = source_[pos_];
    // A line end separates commands; a NUL cannot reach the shell. Other control bytes are
    // ordinary characters of a word.
    if (c == '\n' || c == '\r' || c == '\0') return refuse();
    if (is_blank(c)) {
      finish_word();
      ++pos_;
      return;
    }
    // A "#" starts a comment only where a word would start: "a#b" is one word. The comment's start
    // is recorded and the rest of the line is skipped.
    if (c == '#' && !in_word_) {
      line_.code_end = pos_;
      pos_ = source_.size();
      return;
    }
    switch (c) {
      case '\'': return single_quoted();
      case '"': return double_quoted();
      case '\\': return escaped();
      case '$': return dollar();
      case '>': case '<': return redirection();
      case '&': return ampersand();
      case '|': return bar();
      case ';': return semicolon();
      // Substitutions, subshells, groups, patterns, brace expansion, history and negation.
      case '`': case '(': case ')': case '{': case '}': case '*': case '?': case '!':
        return refuse();
      case '[':  // a pattern only with a "]" after it
        // The "]" may stand anywhere later on the line, not only in the same word, so "[ x ]" is
        // refused.
        if (source_.find(']', pos_) != std::string_view::npos) return refuse();
        start_word();
        text_ += c;
        ++pos_;
        return;
      default:
        start_word();
        text_ += c;
        ++pos_;
        return;
    }
  }

  // Single quotes take no escapes: the bytes up to the next quote are copied as they are.
  // start_word keeps "a'b c'd" as one word, "ab cd".
  void single_quoted() {
    start_word();
    std::size_t close = source_.find('\'', pos_ + 1);
    if (close == std::string_view::npos) return refuse();
    text_.append(source_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
  }

  // Inside double quotes a backslash escapes only $, `, " or \. Any other backslash stays, so "\n"
  // gives a backslash and an n.
  void double_quoted() {
    start_word();
    for (++pos_; pos_ < source_.size(); ++pos_) {
      char c = source_[pos_];
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c == '$' || c == '`') return refuse();
      if (c == '\\' && std::string_view("$`\"\\").find(at(pos_ + 1)) != std::string_view::npos &&
          pos_ + 1 < source_.size()) {
        text_ += source_[++pos_];
        continue;
      }
      // A backslash before a line end would continue the line.
      if (c == '\\' && (at(pos_ + 1) == '\n' || at(pos_ + 1) == '\r')) return refuse();
      text_ += c;
    }
    refuse();  // unclosed
  }

  // A lone backslash at the very end stays as a literal backslash. An escaped operator character
  // such as "\;" becomes part of the word, not an operator.
  void escaped() {
    start_word();
    if (pos_ + 1 >= source_.size()) {
      text_ += '\\';
      ++pos_;
      return;
    }
    char next = source_[pos_ + 1];
    // A backslash before a line end is a line continuation.
    if (next == '\n' || next == '\r') return refuse();
    text_ += next;
    pos_ += 2;
  }

  // Only $'...' is read; every other "$" expands something.
  void dollar() {
    // "$HOME", "$(...)", "${...}" and a lone "$" are all refused here. The loop below starts past
    // "$'".
    if (at(pos_ + 1) != '\'') return refuse();
    start_word();
    for (pos_ += 2; pos_ < source_.size(); ++pos_) {
      char c = source_[pos_];
      if (c == '\'') {
        ++pos_;
        return;
      }
      if (c != '\\') {
        text_ += c;
        continue;
      }
      // ansi_escape leaves pos_ on the escape's last byte, and the loop's ++pos_ steps past it.
      if (!ansi_escape()) return refuse();
    }
    refuse();  // unclosed
  }

  // At a backslash inside $'...'; leaves pos_ on the escape's last byte.
  bool ansi_escape() {
    // Reading before the bounds check is harmless, because at() gives '\0' past the end, and the
    // check then refuses.
    char c = at(pos_ + 1);
    if (pos_ + 1 >= source_.size()) return false;
    ++pos_;
    switch (c) {
      case 'a': text_ += '\a'; return true;
      case 'b': text_ += '\b'; return true;
      case 'e': case 'E': text_ += '\x1B'; return true;
      case 'f': text_ += '\f'; return true;
      case 'n': text_ += '\n'; return true;
      case 'r': text_ += '\r'; return true;
      case 't': text_ += '\t'; return true;
      case 'v': text_ += '\v'; return true;
      case '\\': case '\'': case '"': case '?': text_ += c; return true;
      case 'x': {
        int value = 0;
        int digits = 0;
        // At most two hex digits are read: "\x414" gives "A" followed by "4". \x with no digits,
        // or \x00, refuses the line.
        while (digits < 2 && hex_value(at(pos_ + 1)) >= 0) {
          value = value * 16 + hex_value(source_[++pos_]);
          ++digits;
        }
        if (digits == 0 || value == 0) return false;
        text_ += static_cast<char>(value);
        return true;
      }
      case 'c': case 'u': case 'U': return false;  // rarely written; not read here
      default:
        if (is_octal(c)) {
          int value = c - '0';
          // At most three octal digits are read, and only the low byte is kept: "\101" gives "A",
          // and "\777" (511) gives byte 0xFF. "\400" (256) masks to 0 and refuses the line.
          for (int digits = 1; digits < 3 && is_octal(at(pos_ + 1)); ++digits) {
            value = value * 8 + (source_[++pos_] - '0');
          }
          if ((value & 0xFF) == 0) return false;  // the shell ends the word's text there
          text_ += static_cast<char>(value & 0xFF);
          return true;
        }
        // An unknown escape such as "\q" keeps both its bytes.
        text_ += '\\';
        text_ += c;
        return true;
    }
  }

  // "2>&1", "[N]>&M" and "[N]>/dev/null" with N above 2 are kept; any other redirection
  // refuses the line. Standard error may only join standard output: the vesk command reads
  // the tool's standard error and may print it within what it prints on standard output, so
  // standard error sent elsewhere ("2>/dev/null", "2>&3") would reach the agent all the same.
  void redirection() {
    std::size_t begin = pos_;
    int fd = 1;
    // Digits written right before the operator name its descriptor. The word under way is taken
    // back, and the redirection word starts at those digits. "a>x" is refused, and the four-digit
    // limit keeps stoi within 9999.
    if (in_word_) {
      std::string_view written = source_.substr(begin_, pos_ - begin_);
      if (!all_digits(written) || written.size() > 4) return refuse();
      fd = std::stoi(std::string(written));
      begin = begin_;
      in_word_ = false;
      text_.clear();
    }
    // A bare ">" keeps fd 1 and is refused, as is any "<".
    if (source_[pos_] == '<' || fd == 1) return refuse();
    ++pos_;
    if (at(pos_) == '&') {
      std::size_t digits = ++pos_;
      while (pos_ < source_.size() && is_digit(source_[pos_])) ++pos_;
      if (pos_ == digits || !at_word_boundary()) return refuse();
      // Standard error may only join descriptor 1, written exactly "1": "2>&01" is refused. Higher
      // descriptors may go to any number.
      if (fd == 2 && source_.substr(digits, pos_ - digits) != "1") return refuse();
    } else {
      // Blanks between ">" and the target are skipped, so "3> /dev/null" is kept as one word
      // spanning the blank. ">>" fails here because its target does not start with "/dev/null".
      if (fd == 2) return refuse();
      while (pos_ < source_.size() && is_blank(source_[pos_])) ++pos_;
      constexpr std::string_view DEV_NULL = "/dev/null";
      if (source_.substr(pos_, DEV_NULL.size()) != DEV_NULL) return refuse();
      pos_ += DEV_NULL.size();
      if (!at_word_boundary()) return refuse();
    }
    // The word's text is its raw source bytes, with no quote removal.
    current_.words.push_back(ShellWord{std::string(source_.substr(begin, pos_ - begin)), begin,
                                       pos_, true});
  }

  // The end of the line, a blank or an operator byte ends a word: "3>/dev/null;x" is kept.
  bool at_word_boundary() const {
    return pos_ == source_.size() || is_blank(source_[pos_]) ||
           std::string_view(";|&").find(source_[pos_]) != std::string_view::npos;
  }

  void ampersand() {
    if (at(pos_ + 1) != '&') return refuse();  // background, or "&>"
    operator_at(ShellOperator::And, 2);
  }

  void bar() {
    if (at(pos_ + 1) == '&') return refuse();  // "|&" pipes standard error too
    if (at(pos_ + 1) == '|') return operator_at(ShellOperator::Or, 2);
    operator_at(ShellOperator::Pipe, 1);
  }

  void semicolon() {
    if (at(pos_ + 1) == ';' || at(pos_ + 1) == '&') return refuse();  // case items
    operator_at(ShellOperator::Semicolon, 1);
  }

  // The pending word is flushed first, so in "a&&b" the "a" counts as the command. A leading "&&",
  // or "a ; ; b", fails the check.
  void operator_at(ShellOperator op, std::size_t length) {
    finish_word();
    if (!current_has_command()) return refuse();  // an empty command is a syntax error
    close_command(op);
    pos_ += length;
  }

  // A command made only of redirections does not count, so "2>&1 && a" is refused.
  bool current_has_command() const {
    return std::any_of(current_.words.begin(), current_.words.end(),
                       [](const ShellWord& word) { return !word.redirection; });
  }

  void close_command(ShellOperator op) {
    // The program is the first word that is neither a redirection nor an assignment. Only that
    // position is checked: "X=1 if" is refused, while "echo if" is kept.
    auto program = std::find_if(current_.words.begin(), current_.words.end(),
                                [&](const ShellWord& word) {
                                  return !word.redirection && !is_assignment_word(word, source_);
                                });
    if (program != current_.words.end() && is_reserved(*program, source_)) return refuse();
    current_.op = op;
    // Callers call this only when current_has_command holds, so words is not empty. The range
    // includes leading and trailing redirections.
    current_.begin = current_.words.front().begin;
    current_.end = current_.words.back().end;
    line_.commands.push_back(std::move(current_));
    // current_ was moved from, so it is reset before the next command is collected.
    current_ = SimpleCommand{};
  }

  // begin_ is set only by a word's first piece, so quoted and unquoted pieces written together
  // form one word that spans all of them.
  void start_word() {
    if (in_word_) return;
    in_word_ = true;
    begin_ = pos_;
  }

  void finish_word() {
    if (!in_word_) return;
    current_.words.push_back(ShellWord{std::move(text_), begin_, pos_, false});
    // text_ was moved from, so it is cleared before the next word.
    text_.clear();
    in_word_ = false;
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  bool in_word_ = false;
  // The source offset of the word under way.
  std::size_t begin_ = 0;
  // The unquoted text of the word under way.
  std::string text_;
  SimpleCommand current_;
  ShellLine line_;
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
  // Reached only for a value outside the five enumerators.
  return "";
}

std::optional<ShellLine> read_shell_line(std::string_view source) {
  // A fresh Reader on each call, since a Reader's position and state only move forward.
  return Reader(source).run();
}

ShellWords lex_shell_words(std::string_view source) {
  std::optional<ShellLine> line = read_shell_line(source);
  ShellWords out;
  // "make && test" has two commands, "make ;" ends in Semicolon, and "make # x" has code_end 5
  // against a size of 8. Each of these is marked a hazard.
  if (!line || line->commands.size() != 1 || line->commands.front().op != ShellOperator::End ||
      line->code_end != source.size()) {
    out.hazard = true;
    return out;
  }
  out.words = std::move(line->commands.front().words);
  return out;
}

std::string_view trim_ascii_blanks(std::string_view text) {
  // The shell's blanks only: a form feed or vertical tab is part of a word to it.
  constexpr std::string_view BLANKS = " \t";
  std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(BLANKS);
  // "a\ " ends in a word holding a blank: the escaped blank stays.
  std::size_t backslashes = 0;
  while (backslashes <= last - first && text[last - backslashes] == '\\') ++backslashes;
  if (backslashes % 2 == 1 && last + 1 < text.size()) ++last;
  return text.substr(first, last - first + 1);
}

}  // namespace vesk
