#pragma once

// Commands changed the ways an agent mistypes them or fills them in, for the masker's
// metamorphic tests: a program or a word of its command with one slip of a key, and a value
// put in place of another.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::testing {

// Where a word of `command` starts and ends.
struct WordSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The program of the command's first simple command (past assignments and "sudo", "env" and
// the like) and the word right after it if that is a word of lower-case letters: the word a
// subcommand stands in ("docker login", "gh secret").
inline std::vector<WordSpan> program_and_subcommand(std::string_view command) {
  std::vector<WordSpan> spans;
  std::size_t at = 0;
  bool program_seen = false;
  while (at < command.size() && spans.size() < 2) {
    while (at < command.size() && command[at] == ' ') ++at;
    std::size_t end = command.find_first_of(" \n", at);
    if (end == std::string_view::npos) end = command.size();
    const std::string_view word = command.substr(at, end - at);
    if (word.empty() || word.find_first_of("|;&<>'\"\\$`(") != std::string_view::npos) break;
    const bool plain = std::all_of(word.begin(), word.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
    const bool wrapper = word == "sudo" || word == "env" || word == "npx" || word == "export";
    if (!program_seen) {
      if (plain && !wrapper && word.find('=') == std::string_view::npos && std::isalpha(static_cast<unsigned char>(word[0]))) {
        spans.push_back({at, end});
        program_seen = true;
      }
    } else {
      const bool letters = std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::islower(c) || c == '-'; });
      if (letters && word[0] != '-' && word.size() >= 4) spans.push_back({at, end});
      break;
    }
    at = end;
  }
  return spans;
}

// Each slip of a key in a word: a letter dropped, doubled, changed for the next in the alphabet,
// two side by side swapped. A slip in a word of two or three letters makes another word as often
// as not ("cp", "ls"), and is read so: there only a doubling, and a swap in three.
inline std::vector<std::string> slips_of(std::string_view word) {
  std::vector<std::string> slips;
  const std::string text(word);
  for (std::size_t i = 0; i < text.size(); ++i) {
    slips.push_back(text.substr(0, i + 1) + text.substr(i));  // doubled
    if (text.size() <= 3) continue;
    slips.push_back(text.substr(0, i) + text.substr(i + 1));  // dropped
    if (std::islower(static_cast<unsigned char>(text[i]))) {
      std::string changed = text;
      changed[i] = changed[i] == 'z' ? 'a' : static_cast<char>(changed[i] + 1);
      slips.push_back(changed);
    }
  }
  for (std::size_t i = 0; i + 1 < text.size() && text.size() >= 3; ++i) {
    if (text[i] == text[i + 1]) continue;
    std::string swapped = text;
    std::swap(swapped[i], swapped[i + 1]);
    slips.push_back(swapped);
  }
  return slips;
}

// The command once for each slip in its program and in its subcommand word.
inline std::vector<std::string> mistyped_commands(std::string_view command) {
  std::vector<std::string> commands;
  for (const WordSpan& span : program_and_subcommand(command)) {
    const std::string_view word = command.substr(span.begin, span.end - span.begin);
    for (const std::string& slip : slips_of(word)) {
      commands.push_back(std::string(command.substr(0, span.begin)) + slip + std::string(command.substr(span.end)));
    }
  }
  return commands;
}

// The command with each place of `value` filled by `other` instead.
inline std::string with_value(std::string_view command, std::string_view value, std::string_view other) {
  std::string out(command);
  for (std::size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + other.size()))
    out.replace(at, value.size(), other);
  return out;
}

}  // namespace vesk::testing
