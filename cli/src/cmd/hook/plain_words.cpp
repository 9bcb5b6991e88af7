/*
 * Trims the line, reads it with the shell reader and, in each simple command, compares the first
 * two words that are not redirections (after any leading assignments) with the exact text they
 * span; quoting or escaping makes that text differ from the word.
 */
#include "cmd/hook/plain_words.hpp"

#include <algorithm>

#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace {

// An assignment before the program ("CI=1 cargo test"): the program comes after it.
bool assigns(const ShellWord& word) {
  std::size_t equals = word.text.find('=');
  // An '=' at position 0, as in "=x", is no assignment.
  return equals != 0 && equals != std::string::npos &&
         std::all_of(word.text.begin(), word.text.begin() + static_cast<std::ptrdiff_t>(equals),
                     [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

}  // namespace

bool written_in_plain_words(std::string_view line) {
  std::string_view code = trim_ascii_blanks(line);
  std::optional<ShellLine> read = read_shell_line(code);
  // Text after the reader's code end, such as a comment, fails the line.
  if (!read || read->code_end < code.size()) return false;
  return std::all_of(read->commands.begin(), read->commands.end(), [&](const SimpleCommand& command) {
    int checked = 0;
    for (const ShellWord& word : command.words) {
      if (word.redirection || (checked == 0 && assigns(word))) continue;
      if (code.substr(word.begin, word.end - word.begin) != word.text) return false;
      if (++checked == 2) break;
    }
    return true;
  });
}

}  // namespace vesk
