#include "cmd/hook/hook_line.hpp"

#include <cstdlib>
#include <string>

#include "cmd/hook/permission_rules.hpp"

namespace vesk {
namespace {

constexpr std::string_view BLANKS = " \t\n\r\f\v";

bool has_words(std::string_view text) { return text.find_first_not_of(BLANKS) != std::string_view::npos; }

// The first word of a command that is not an assignment ("A=1 vesk …"); the last word when
// every word is one.
std::string_view program_word(std::string_view command) {
  std::string_view word;
  while (true) {
    std::size_t start = command.find_first_not_of(BLANKS);
    if (start == std::string_view::npos) return word;
    command.remove_prefix(start);
    word = command.substr(0, command.find_first_of(BLANKS));
    if (word.find('=') == std::string_view::npos || word.starts_with('=')) return word;
    command.remove_prefix(word.size());
  }
}

// An empty entry is the current folder too.
bool has_relative_entry(std::string_view path) {
  while (true) {
    std::size_t colon = path.find(':');
    if (!path.substr(0, colon).starts_with('/')) return true;
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

}  // namespace

ShellState shell_state_of_environment() {
  const char* path = std::getenv("PATH");
  return ShellState{.relative_path_entry = path != nullptr && has_relative_entry(path)};
}

bool holds_vesk_command(std::string_view line) {
  // Words split by hand, not by a string stream, which would build a locale on every call.
  for (const std::string& command : line_commands(line)) {
    std::string_view word = program_word(command);
    if (word == "vesk" || word.ends_with("/vesk")) return true;
  }
  return false;
}

LineRewrite rewrite_for_hook(std::string_view line) {
  if (!has_words(line) || holds_vesk_command(line)) return {};
  return rewrite_line(line, shell_state_of_environment());
}

}  // namespace vesk
