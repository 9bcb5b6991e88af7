#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk {

// git's global flags taken from the front of the git arm's arguments (vesk's own switches among
// them dropped), and what follows them.
struct GitCommandLine {
  std::vector<std::string> global_flags;   // in command-line order
  std::optional<std::string> subcommand;   // none when the flags used every word
  std::vector<std::string> args;           // the words after the subcommand
};

GitCommandLine split_git_global_flags(std::span<const std::string> args);

}  // namespace vesk
