#pragma once

// The operations git can leave half done (a rebase, merge, cherry-pick, revert, am or bisect)
// read from the marks git keeps in its directory, and what `git status` says of each: its
// sentence and its hints to continue or abort, in git's own words.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class GitOperationKind { Merge, Am, Rebase, CherryPick, Revert, Bisect };

struct GitOperation {
  GitOperationKind kind = GitOperationKind::Merge;
  std::string branch;  // rebase: the branch rebased; bisect: the branch it started from
  std::string commit;  // rebase: the commit it goes onto; cherry-pick, revert: the commit
  bool conflicts_fixed_form = true;  // rebase without conflicts: git asks to continue, not to amend
};

// In git's order: at most one of merge, am, rebase, cherry-pick, revert, then bisect.
std::vector<GitOperation> operations_in_progress(const std::filesystem::path& git_dir);

// "rebase", "cherry-pick", …
std::string_view operation_name(GitOperationKind kind);

// git's sentence ("You are currently rebasing branch 'main' on '043a807'.") and its hints
// without their parentheses; `unmerged` when paths are still in conflict.
std::string operation_sentence(const GitOperation& operation, bool unmerged);
std::vector<std::string> operation_hints(const GitOperation& operation, bool unmerged);

}  // namespace vesk
