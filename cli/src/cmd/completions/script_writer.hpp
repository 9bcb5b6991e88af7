#pragma once

// Shared pieces of the completion-script generators.

#include <string>
#include <string_view>
#include <vector>

#include "cmd/completions/completion_tree.hpp"

namespace vesk {

// A command of the tree with the names leading to it from the root ("vesk", "help", "git").
struct CommandPath {
  const CompletionCommand* command;
  std::vector<std::string_view> names;
};

// Every command of the tree, parents before children, in declaration order.
std::vector<CommandPath> all_command_paths(const CompletionCommand& root);

// The arguments a script offers: those not hidden.
std::vector<const CompletionArg*> offered_args(const CompletionCommand& command);

// `text` with every character in `from` replaced by the text at the same index of `to`.
std::string replace_chars(std::string_view text, std::string_view from,
                          const std::vector<std::string_view>& to);

// The names joined by `separator`.
std::string join_names(const std::vector<std::string_view>& names, std::string_view separator);

// The value names of an argument joined by `separator`.
std::string join_values(const CompletionArg& arg, std::string_view separator);

}  // namespace vesk
