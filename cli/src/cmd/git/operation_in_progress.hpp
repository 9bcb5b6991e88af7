#pragma once

// The operations git can leave half done (a rebase, merge, cherry-pick, revert, am or bisect)
// read from the marks git keeps in its directory, and what `git status` says of each: its
// sentence and its hints to continue or abort, in git's own words.

#include <filesystem>
#include <span>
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
  bool interactive = false;           // rebase: the steps done and to do are listed
  std::vector<std::string> done;      // rebase: the steps done, in order, ids abbreviated
  std::vector<std::string> todo;      // rebase: the steps to do
};

// In git's order: at most one of merge, am, rebase, cherry-pick, revert, then bisect.
std::vector<GitOperation> operations_in_progress(const std::filesystem::path& git_dir);

// "rebase", "cherry-pick", …
std::string_view operation_name(GitOperationKind kind);

// git's sentence ("You are currently rebasing branch 'main' on '043a807'.") and its hints
// without their parentheses; `unmerged` when paths are still in conflict.
std::string operation_sentence(const GitOperation& operation, bool unmerged);
std::vector<std::string> operation_hints(const GitOperation& operation, bool unmerged);

// An interactive rebase's first line in git's status ("interactive rebase in progress; onto
// 043a807"), in place of the detached HEAD; none for any other operation.
std::string rebase_head_line(std::span<const GitOperation> operations);

// git's lines on an interactive rebase's steps: "Last command done (1 command done):" with the
// last two done, "Next commands to do (2 remaining commands):" with the next two, indented as
// git indents them; none for any other operation.
std::vector<std::string> rebase_step_lines(const GitOperation& operation);

}  // namespace vesk
