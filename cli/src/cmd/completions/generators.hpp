#pragma once

#include <string>
#include <string_view>

#include "cmd/completions/completion_tree.hpp"

namespace vesk {

// Completion scripts for a finished tree, registered for the command `bin`.
std::string bash_completion_script(const CompletionCommand& root, std::string_view bin);
std::string zsh_completion_script(const CompletionCommand& root, std::string_view bin);
std::string fish_completion_script(const CompletionCommand& root, std::string_view bin);
std::string powershell_completion_script(const CompletionCommand& root, std::string_view bin);
std::string elvish_completion_script(const CompletionCommand& root, std::string_view bin);

}  // namespace vesk
