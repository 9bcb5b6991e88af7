#include "cmd/git/operation_in_progress.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <optional>

#include "util/small_file.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t SHORT_COMMIT = 7;

// A mark file or folder of git's, whatever it holds.
bool is_marked(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The first line of a mark file, none when there is no such file.
std::optional<std::string> first_line(const fs::path& path) {
  std::optional<std::string> read = first_line_of_file(path.string());
  if (!read) return std::nullopt;
  std::string line = std::move(*read);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string short_commit(std::string_view oid) { return std::string(oid.substr(0, SHORT_COMMIT)); }

// A branch as git names it in these sentences: "refs/heads/main" is "main"; a detached start
// has none.
std::string branch_of(std::string_view ref) {
  if (ref.starts_with("refs/heads/")) return std::string(ref.substr(11));
  return {};
}

std::optional<GitOperation> rebase_at(const fs::path& folder, bool apply_backend, const fs::path& git_dir) {
  if (!is_marked(folder)) return std::nullopt;
  GitOperation rebase{GitOperationKind::Rebase};
  rebase.branch = branch_of(first_line(folder / "head-name").value_or(""));
  rebase.commit = short_commit(first_line(folder / "onto").value_or(""));
  // Stopped at an "edit" step, git has no message waiting: it asks to amend, then continue.
  rebase.conflicts_fixed_form = apply_backend || is_marked(git_dir / "MERGE_MSG");
  return rebase;
}

std::optional<GitOperation> sequencer_step(const fs::path& git_dir) {
  if (auto oid = first_line(git_dir / "CHERRY_PICK_HEAD")) {
    return GitOperation{GitOperationKind::CherryPick, {}, short_commit(*oid)};
  }
  if (auto oid = first_line(git_dir / "REVERT_HEAD")) {
    return GitOperation{GitOperationKind::Revert, {}, short_commit(*oid)};
  }
  return std::nullopt;
}

std::optional<GitOperation> main_operation(const fs::path& git_dir) {
  if (is_marked(git_dir / "MERGE_HEAD")) return GitOperation{GitOperationKind::Merge};
  if (is_marked(git_dir / "rebase-apply")) {
    if (is_marked(git_dir / "rebase-apply" / "applying")) return GitOperation{GitOperationKind::Am};
    return rebase_at(git_dir / "rebase-apply", true, git_dir);
  }
  if (auto rebase = rebase_at(git_dir / "rebase-merge", false, git_dir)) return rebase;
  return sequencer_step(git_dir);
}

std::string where_rebasing(const GitOperation& rebase) {
  if (rebase.branch.empty() || rebase.commit.empty()) return {};
  return fmt::format(" branch '{}' on '{}'", rebase.branch, rebase.commit);
}

}  // namespace

std::vector<GitOperation> operations_in_progress(const fs::path& git_dir) {
  std::vector<GitOperation> operations;
  if (auto operation = main_operation(git_dir)) operations.push_back(std::move(*operation));
  if (is_marked(git_dir / "BISECT_LOG")) {
    std::string start = first_line(git_dir / "BISECT_START").value_or("");
    // BISECT_START holds the branch's short name, or a commit when HEAD was detached.
    bool commit = start.size() >= 40 && start.find_first_not_of("0123456789abcdef") == std::string::npos;
    operations.push_back(GitOperation{GitOperationKind::Bisect, commit ? "" : start});
  }
  return operations;
}

std::string_view operation_name(GitOperationKind kind) {
  switch (kind) {
    case GitOperationKind::Merge: return "merge";
    case GitOperationKind::Am: return "am";
    case GitOperationKind::Rebase: return "rebase";
    case GitOperationKind::CherryPick: return "cherry-pick";
    case GitOperationKind::Revert: return "revert";
    case GitOperationKind::Bisect: return "bisect";
  }
  return "";
}

std::string operation_sentence(const GitOperation& operation, bool unmerged) {
  switch (operation.kind) {
    case GitOperationKind::Merge:
      return unmerged ? "You have unmerged paths." : "All conflicts fixed but you are still merging.";
    case GitOperationKind::Am: return "You are in the middle of an am session.";
    case GitOperationKind::Rebase: {
      std::string where = where_rebasing(operation);
      if (!unmerged && !operation.conflicts_fixed_form) {
        return where.empty() ? "You are currently editing a commit during a rebase."
                             : fmt::format("You are currently editing a commit while rebasing{}.", where);
      }
      return fmt::format("You are currently rebasing{}.", where);
    }
    case GitOperationKind::CherryPick:
      return fmt::format("You are currently cherry-picking commit {}.", operation.commit);
    case GitOperationKind::Revert: return fmt::format("You are currently reverting commit {}.", operation.commit);
    case GitOperationKind::Bisect:
      return operation.branch.empty()
                 ? "You are currently bisecting."
                 : fmt::format("You are currently bisecting, started from branch '{}'.", operation.branch);
  }
  return {};
}

std::vector<std::string> operation_hints(const GitOperation& operation, bool unmerged) {
  std::string_view name = operation_name(operation.kind);
  auto continue_hint = [&](std::string_view fix) {
    return unmerged ? fmt::format("fix conflicts {} \"git {} --continue\"", fix, name)
                    : fmt::format("all conflicts fixed: run \"git {} --continue\"", name);
  };
  auto skip_hint = fmt::format("use \"git {} --skip\" to skip this patch", name);
  switch (operation.kind) {
    case GitOperationKind::Merge:
      if (!unmerged) return {"use \"git commit\" to conclude merge"};
      return {"fix conflicts and run \"git commit\"", "use \"git merge --abort\" to abort the merge"};
    case GitOperationKind::Am:
      return {"fix conflicts and then run \"git am --continue\"", skip_hint,
              "use \"git am --abort\" to restore the original branch"};
    case GitOperationKind::Rebase:
      if (!unmerged && !operation.conflicts_fixed_form) {
        return {"use \"git commit --amend\" to amend the current commit",
                "use \"git rebase --continue\" once you are satisfied with your changes"};
      }
      if (!unmerged) return {continue_hint("")};
      return {continue_hint("and then run"), skip_hint, "use \"git rebase --abort\" to check out the original branch"};
    case GitOperationKind::CherryPick:
    case GitOperationKind::Revert:
      return {continue_hint("and run"), skip_hint,
              fmt::format("use \"git {} --abort\" to cancel the {} operation", name, name)};
    case GitOperationKind::Bisect: return {"use \"git bisect reset\" to get back to the original branch"};
  }
  return {};
}

}  // namespace vesk
