#pragma once

// The git directory a git command with these global flags works in, found the way git finds
// it and without running git: GIT_DIR or --git-dir, else the nearest ".git" folder or
// "gitdir:" file at or above the folder the -C flags lead to.

#include <filesystem>
#include <optional>

#include "cmd/git/git_entries.hpp"

namespace vesk {

// None when there is none (git itself then fails, or the repository is one vesk does not
// look into).
std::optional<std::filesystem::path> find_git_dir(GitGlobalFlags global_flags);

}  // namespace vesk
