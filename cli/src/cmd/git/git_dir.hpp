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

// The top of the work tree of a plain repository, found without starting git: the folder
// whose ".git" folder git itself would find from here. None wherever something else could
// place the work tree or the repository (git's environment or configuration, a linked work
// tree, a submodule, a ".git" folder git would pass over): then git is asked.
std::optional<std::filesystem::path> plain_work_tree_top();

}  // namespace vesk
