#pragma once

// Reads one simple command the way the shell splits it into words: quotes removed for
// matching, each word's bytes in the source kept so a rewrite can copy them unchanged.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct ShellWord {
  std::string text;  // after quote removal
  std::size_t begin = 0;
  std::size_t end = 0;  // byte range in the source
  // A redirection that leaves standard output alone ("2>/dev/null", "2>&1", ">&2"),
  // operator and target together.
  bool redirection = false;
};

struct ShellWords {
  std::vector<ShellWord> words;
  // Something a summary must not pass through: standard output sent to a file, standard
  // input read from one, a background "&", a subshell or grouping parenthesis.
  bool hazard = false;
  bool unclosed_quote = false;
};

ShellWords lex_shell_words(std::string_view source);

// Without the ASCII white space around it; any bytes, UTF-8 or not.
std::string_view trim_ascii_blanks(std::string_view text);

}  // namespace vesk
