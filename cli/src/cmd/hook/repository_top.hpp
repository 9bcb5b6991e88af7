#pragma once

// Where a folder's repository starts, as the agents find it for their project settings: the
// nearest folder holding ".git", and for a linked worktree the main checkout it belongs to.

#include <filesystem>
#include <optional>

namespace vesk {

// `path` with its links resolved, as the system (and so the agent) finds its folders; as
// written, normalised, where it cannot be resolved.
std::filesystem::path real_folder(const std::filesystem::path& path);

// The nearest folder at or above `start`, its links resolved first, that holds ".git" (a
// folder, or a worktree's file): a link into a repository's subfolder has the repository's
// top above it, not the link's own parents.
std::optional<std::filesystem::path> repository_top(const std::filesystem::path& start);

// The main checkout of the worktree whose top is `top`: the folder holding the repository's
// ".git" folder. `top` itself for a main checkout, a submodule or anything not understood.
std::filesystem::path main_checkout_top(const std::filesystem::path& top);

}  // namespace vesk
