#include "cmd/hook/claude_read_only.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace vesk {
namespace {

constexpr std::array<std::string_view, 4> GIT_READS = {"status", "diff", "log", "show"};

// Options that write a file, run a program (an external diff, a text converter, gpg for a
// signature) or read outside the repository.
constexpr std::array<std::string_view, 10> GIT_REFUSED_PREFIXES = {
    "--output", "--ext-diff", "--textconv", "--exec", "--show-signature",
    "--no-index", "--git-dir", "--work-tree", "--upload-pack", "-O"};
constexpr std::array<std::string_view, 1> GIT_REFUSED_WORDS = {"-c"};

constexpr std::array<std::string_view, 9> FIND_REFUSED_WORDS = {
    "-exec", "-execdir", "-ok", "-okdir", "-delete", "-fprint", "-fprint0", "-fprintf", "-fls"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A path that leaves the project: absolute, from the home folder, or through "..".
bool leaves_project(std::string_view path) {
  if (path.starts_with('/') || path.starts_with('~')) return true;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

// Every argument stays inside the project; an option's own value ("--flag=value",
// "-fvalue") holding a path is refused whole, as its reading cannot be told apart.
bool arguments_stay_inside(std::span<const ShellWord> arguments) {
  return std::none_of(arguments.begin(), arguments.end(), [](const ShellWord& word) {
    std::string_view text = word.text;
    if (text.starts_with('-')) return text.find('/') != std::string_view::npos || text.find('~') != std::string_view::npos;
    return leaves_project(text);
  });
}

bool git_read(std::span<const ShellWord> arguments) {
  if (arguments.empty() || !among(GIT_READS, arguments.front().text)) return false;
  return std::none_of(arguments.begin() + 1, arguments.end(), [](const ShellWord& word) {
    std::string_view text = word.text;
    // "%G" placeholders of --format verify signatures with gpg.
    if (among(GIT_REFUSED_WORDS, text) || text.find("%G") != std::string_view::npos) return true;
    return std::any_of(GIT_REFUSED_PREFIXES.begin(), GIT_REFUSED_PREFIXES.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
  });
}

bool find_read(std::span<const ShellWord> arguments) {
  return std::none_of(arguments.begin(), arguments.end(),
                      [](const ShellWord& word) { return among(FIND_REFUSED_WORDS, word.text); });
}

}  // namespace

bool claude_read_only_command(const SimpleCommand& command) {
  const std::vector<ShellWord>& words = command.words;
  if (words.empty()) return false;
  bool redirected = std::any_of(words.begin(), words.end(), [](const ShellWord& word) { return word.redirection; });
  // "NAME=value" before the program can change what it runs (GIT_EXTERNAL_DIFF, PAGER).
  if (redirected || words.front().text.find('=') != std::string::npos) return false;
  std::string_view program = words.front().text;
  std::span<const ShellWord> arguments(words.begin() + 1, words.end());
  if (!arguments_stay_inside(arguments)) return false;
  if (program == "git") return git_read(arguments);
  if (program == "find") return find_read(arguments);
  return program == "ls" || program == "grep";
}

}  // namespace vesk
