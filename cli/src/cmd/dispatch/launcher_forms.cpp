/*
 * Maps the launcher prefixes typed before a tool word, such as an npx or "python -m" form, to the
 * tool word a command knows. Forms are looked up per command by comparing their typed words with
 * the front of the arguments. When a form matches, the prefix is replaced by the tool word and the
 * launcher is recorded through set_tool_launcher for the process's later tool runs. The first word
 * of each form is also listed per command.
 */
#include "cmd/dispatch/launcher_forms.hpp"

#include <algorithm>
#include <array>

#include "cmd/rewrite/rewrite_rules.hpp"
#include "runner/launcher.hpp"

namespace vesk {
namespace {

// Only the forms whose tool vesk runs the same way behind the launcher: npx passes every word
// after the tool's name to the tool, "-m" every word after the module's to the module.
constexpr std::array FORMS{
    LauncherForm{"test", "npx vitest", "vitest"},
    LauncherForm{"test", "npx jest", "jest"},
    LauncherForm{"test", "python -m pytest", "pytest"},
    LauncherForm{"test", "python3 -m pytest", "pytest"},
    LauncherForm{"build", "npx tsc", "tsc"},
    LauncherForm{"lint", "npx eslint", "eslint"},
    LauncherForm{"lint", "npx prettier", "prettier"},
    LauncherForm{"lint", "npx biome", "biome"},
    LauncherForm{"lint", "npx oxlint", "oxlint"},
    LauncherForm{"lint", "python -m mypy", "mypy"},
    LauncherForm{"lint", "python3 -m mypy", "mypy"},
    LauncherForm{"pkg", "pip3", "pip"},
};

// Splits the typed text with the rewrite rules' word splitter; each lookup recomputes this list
// from the table.
std::vector<std::string> typed_words(const LauncherForm& form) {
  std::vector<std::string> words;
  for_each_rule_word(form.typed, [&](std::string_view word) { words.emplace_back(word); });
  return words;
}

}  // namespace

std::span<const LauncherForm> launcher_forms() { return FORMS; }

std::size_t typed_word_count(const LauncherForm& form) { return typed_words(form).size(); }

const LauncherForm* launcher_form_at(std::string_view command, std::span<const std::string> words) {
  for (const LauncherForm& form : FORMS) {
    if (form.command != command) continue;
    std::vector<std::string> typed = typed_words(form);
    // The first matching form in table order wins; the size check keeps std::equal from reading
    // past a shorter argument list.
    if (words.size() >= typed.size() && std::equal(typed.begin(), typed.end(), words.begin())) {
      return &form;
    }
  }
  return nullptr;
}

std::vector<std::string> take_launcher(std::string_view command, std::vector<std::string> words) {
  const LauncherForm* form = launcher_form_at(command, words);
  if (form == nullptr) {
    // Without a form, the launcher state is set to an empty value, so it does not keep one
    // recorded by an earlier call.
    set_tool_launcher({});
    return words;
  }
  std::vector<std::string> typed = typed_words(*form);
  // For "npx jest --ci" the two typed words are removed and "jest" is put in front, giving "jest
  // --ci"; the removed words go into the launcher state.
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(typed.size()));
  words.insert(words.begin(), std::string(form->tool));
  set_tool_launcher({std::string(form->tool), std::move(typed)});
  return words;
}

std::vector<std::string_view> launcher_words_of(std::string_view command) {
  std::vector<std::string_view> words;
  for (const LauncherForm& form : FORMS) {
    if (form.command != command) continue;
    // Without a space, find gives npos and substr keeps the whole text, so "pip3" yields itself; a
    // first word shared by several forms, such as "npx", is listed once.
    std::string_view first = form.typed.substr(0, form.typed.find(' '));
    if (std::ranges::find(words, first) == words.end()) words.push_back(first);
  }
  return words;
}

}  // namespace vesk
