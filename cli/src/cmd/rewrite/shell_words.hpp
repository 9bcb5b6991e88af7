#pragma once

// Reads a command line the way a POSIX shell does, for the part of the grammar a rewrite
// can keep exactly: words with single, double and $'...' quotes and backslash escapes,
// simple commands joined into pipelines by "|" and into lists by "&&", "||" and ";", a
// trailing comment. Everything else refuses the whole line: a syntax error, an empty
// command, any expansion that runs or substitutes something (also inside double quotes),
// a pattern or brace the shell would expand, a redirection of any descriptor to a file or
// of standard output anywhere, standard error sent anywhere but standard output ("2>&1" is
// kept), standard input redirected, "&", subshells, groups,
// reserved words, line ends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class ShellOperator { And, Or, Semicolon, Pipe, End };

// "&&", "||", ";", "|", and nothing for End.
std::string_view shell_operator_text(ShellOperator op);

struct ShellWord {
  std::string text;  // after quote removal
  std::size_t begin = 0;
  std::size_t end = 0;  // byte range in the source
  // A redirection that leaves standard output alone ("2>&1", "3>/dev/null"), operator and
  // target together.
  bool redirection = false;
};

struct SimpleCommand {
  std::vector<ShellWord> words;  // at least one that is not a redirection
  std::size_t begin = 0;
  std::size_t end = 0;  // from the first word's start to the last word's end
  ShellOperator op = ShellOperator::End;  // the operator that follows it
};

struct ShellLine {
  std::vector<SimpleCommand> commands;  // empty for a blank line or a comment alone
  std::size_t code_end = 0;             // where a comment starts, or the source's size
};

// None when the line is refused.
std::optional<ShellLine> read_shell_line(std::string_view source);

struct ShellWords {
  std::vector<ShellWord> words;
  // Refused, or more than one command: a summary must not stand in for its output.
  bool hazard = false;
};

// One simple command's words.
ShellWords lex_shell_words(std::string_view source);

// Without the blanks (spaces and tabs) around it, but for one escaped by a backslash, which
// belongs to the last word; any bytes, UTF-8 or not.
std::string_view trim_ascii_blanks(std::string_view text);

}  // namespace vesk
