#pragma once

// The launchers a tool command takes before its tool word, as an agent types them:
// "vesk test --run npx jest" runs `npx jest …`, "vesk lint --run python3 -m mypy" runs
// `python3 -m mypy …`, "vesk pkg --run pip3 install" runs `pip3 install …`.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct LauncherForm {
  std::string_view command;  // "test"
  std::string_view typed;    // "npx jest": the launcher's words up to the tool's, as typed
  std::string_view tool;     // "jest": the command's word for the tool, and the program it runs
};

std::span<const LauncherForm> launcher_forms();

// The form `words` begin with, for `command`.
const LauncherForm* launcher_form_at(std::string_view command, std::span<const std::string> words);

// The number of words of a form as typed.
std::size_t typed_word_count(const LauncherForm& form);

// `words` (the tool word first) with a launcher form in front replaced by its tool word; the
// process's tool runs go through that launcher. Without a form, every program runs by name.
std::vector<std::string> take_launcher(std::string_view command, std::vector<std::string> words);

// The first words of a form, as completions offer them after `command`: "npx", "python3".
std::vector<std::string_view> launcher_words_of(std::string_view command);

}  // namespace vesk
