#pragma once

#include <optional>
#include <string>

namespace vesk {

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// The git directory shared by all work trees of the repository whose top is `top` (the
// directory holding ".git", a directory or a "gitdir:" file); nothing when there is none.
std::optional<std::string> git_common_dir(const std::string& top);

// Where the user's global excludes file is: core.excludesFile from the git configuration
// (system unless GIT_CONFIG_NOSYSTEM, XDG, ~/.gitconfig, then the repository's own), else
// $XDG_CONFIG_HOME/git/ignore, else ~/.config/git/ignore. Nothing when no home is known.
std::optional<std::string> global_excludes_path(const std::optional<std::string>& common_dir);

}  // namespace vesk
