#include "cmd/hook/hook_line.hpp"

#include <cstdlib>
#include <sstream>
#include <string>

#include "cmd/hook/permission_rules.hpp"

namespace vesk {
namespace {

bool has_words(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") != std::string_view::npos;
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
  for (const std::string& command : line_commands(line)) {
    std::istringstream words(command);
    std::string word;
    while (words >> word && word.find('=') != std::string::npos && !word.starts_with('=')) {
    }
    if (word == "vesk" || word.ends_with("/vesk")) return true;
  }
  return false;
}

LineRewrite rewrite_for_hook(std::string_view line) {
  if (!has_words(line) || holds_vesk_command(line)) return {};
  return rewrite_line(line, shell_state_of_environment());
}

}  // namespace vesk
