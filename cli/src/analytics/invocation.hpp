#pragma once

#include <span>
#include <string>

namespace vesk {

// Keeps the command line the user ran (its first word read as "vesk"), masked word by word,
// for the rows this run records. Called once by main, before any command runs.
void remember_invocation(std::span<const std::string> argv);

// The command line the user ran, masked ("vesk lint eslint ."), or empty when none was kept.
const std::string& invocation_command_line();

}  // namespace vesk
