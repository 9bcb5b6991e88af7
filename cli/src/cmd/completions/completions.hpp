#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// The shells a script can be written for, in the order of the generator's shell values.
inline constexpr std::array<std::string_view, 5> SHELL_NAMES = {"bash", "elvish", "fish",
                                                                "powershell", "zsh"};

// `vesk completions <SHELL>`: prints the completion script of one shell on standard output.
Result<int> run_completions(std::span<const std::string> args);

// The script of one shell for the command "vesk", or the unknown-shell error.
Result<std::string> completion_script(std::string_view shell);

// The error for a word that names no supported shell; the word is shown as given.
Error unknown_shell_error(std::string_view word);

}  // namespace vesk
