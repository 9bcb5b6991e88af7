/*
 * Works out which half-done git operations a repository is in by checking for git's mark files and
 * folders under the git directory, then turns each one into the sentence, hints and step lines
 * git's status prints. operations_in_progress does all the reading. main_operation picks at most
 * one of merge, am, rebase, cherry-pick and revert in a fixed order, and a bisect is appended
 * after it. The other public functions only format the resulting GitOperation values and read no
 * files. The caller's `unmerged` flag chooses between the wording for paths still in conflict and
 * the wording for conflicts already fixed.
 */
#include "cmd/git/operation_in_progress.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "util/small_file.hpp"

namespace vesk {
namespace {

// An operation of `kind` with nothing more to say than its kind and, where git names one, a
// branch and a commit.
GitOperation operation(GitOperationKind kind, std::string branch = {}, std::string commit = {}) {
  GitOperation op;
  op.kind = kind;
  op.branch = std::move(branch);
  op.commit = std::move(commit);
  return op;
}

namespace fs = std::filesystem;

// Abbreviated ids keep this many leading characters. substr clips, so a shorter id is kept whole
// and an empty one stays empty.
constexpr std::size_t SHORT_COMMIT = 7;

// A mark file or folder of git's, whatever it holds.
bool is_marked(const fs::path& path) {
  // lstat reports any existing entry, file or directory, and a symlink counts even when its target
  // is missing.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The first line of a mark file, none when there is no such file.
std::optional<std::string> first_line(const fs::path& path) {
  std::optional<std::string> read = first_line_of_file(path.string());
  if (!read) return std::nullopt;
  // Trailing CR and spaces are dropped, so "abc\r" gives "abc". An existing but empty file gives
  // an empty line, not none.
  std::string line = std::move(*read);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// A 40-character id such as "0123456789…" becomes "0123456".
std::string short_commit(std::string_view oid) { return std::string(oid.substr(0, SHORT_COMMIT)); }

// A branch as git names it in these sentences: "refs/heads/main" is "main"; a detached start
// has none.
std::string branch_of(std::string_view ref) {
  // 11 is the length of "refs/heads/". Any other ref gives an empty branch, which where_rebasing
  // treats as no location.
  if (ref.starts_with("refs/heads/")) return std::string(ref.substr(11));
  return {};
}

// Only full-length lowercase hex ids, 40 characters for SHA-1 or 64 for SHA-256, are abbreviated.
// Short ids and labels are left as written.
bool is_object_id(std::string_view word) {
  return (word.size() == 40 || word.size() == 64) && word.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The steps of a todo list as git's status shows them: comments and blank lines left out, a
// full object id after the command word abbreviated. A list is read within a bound.
std::vector<std::string> todo_steps(const fs::path& path) {
  // 1 MiB bound: when whole_small_file gives nothing for the list, the result is no steps.
  constexpr std::size_t TODO_LIMIT = 1 << 20;
  std::vector<std::string> steps;
  std::optional<std::string> text = whole_small_file(path.string(), TODO_LIMIT);
  if (!text) return steps;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline has end == npos. substr then takes the whole remainder and
    // rest becomes empty, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    std::size_t start = line.find_first_not_of(" \t");
    // Lines that are blank after leading spaces and tabs, or that start with '#', are skipped.
    if (start == std::string_view::npos || line[start] == '#') continue;
    line.remove_prefix(start);
    std::string step(line);
    // The second word is taken as the id. "pick <40 hex> msg" becomes "pick 0123456 msg". When the
    // id is the last word (id_end npos), nothing is appended after it.
    std::size_t id_start = line.find(' ');
    if (id_start != std::string_view::npos) {
      std::size_t id_end = line.find(' ', id_start + 1);
      std::string_view id = line.substr(id_start + 1, id_end == std::string_view::npos ? id_end : id_end - id_start - 1);
      if (is_object_id(id)) step = fmt::format("{} {}{}", line.substr(0, id_start), short_commit(id),
                                               id_end == std::string_view::npos ? std::string_view() : line.substr(id_end));
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Returns none when the folder is absent. apply_backend is true for rebase-apply, whose steps are
// never listed. head-name and onto may be missing, which leaves the branch or commit empty.
std::optional<GitOperation> rebase_at(const fs::path& folder, bool apply_backend, const fs::path& git_dir) {
  if (!is_marked(folder)) return std::nullopt;
  GitOperation rebase = operation(GitOperationKind::Rebase);
  rebase.branch = branch_of(first_line(folder / "head-name").value_or(""));
  rebase.commit = short_commit(first_line(folder / "onto").value_or(""));
  if (!apply_backend && is_marked(folder / "interactive")) {
    rebase.interactive = true;
    rebase.done = todo_steps(folder / "done");
    rebase.todo = todo_steps(folder / "git-rebase-todo");
  }
  // Stopped at an "edit" step, git has no message waiting: it asks to amend, then continue.
  rebase.conflicts_fixed_form = apply_backend || is_marked(git_dir / "MERGE_MSG");
  return rebase;
}

std::optional<GitOperation> sequencer_step(const fs::path& git_dir) {
  // Cherry-pick is checked before revert, so if both marks exist the cherry-pick is reported. An
  // empty mark file still reports the operation, with an empty commit.
  if (auto oid = first_line(git_dir / "CHERRY_PICK_HEAD")) {
    return operation(GitOperationKind::CherryPick, {}, short_commit(*oid));
  }
  if (auto oid = first_line(git_dir / "REVERT_HEAD")) {
    return operation(GitOperationKind::Revert, {}, short_commit(*oid));
  }
  return std::nullopt;
}

std::optional<GitOperation> main_operation(const fs::path& git_dir) {
  // The order decides which operation wins when several marks exist. A merge mark hides any
  // rebase, and "applying" inside rebase-apply means an am session rather than a rebase.
  if (is_marked(git_dir / "MERGE_HEAD")) return operation(GitOperationKind::Merge);
  if (is_marked(git_dir / "rebase-apply")) {
    if (is_marked(git_dir / "rebase-apply" / "applying")) return operation(GitOperationKind::Am);
    return rebase_at(git_dir / "rebase-apply", true, git_dir);
  }
  if (auto rebase = rebase_at(git_dir / "rebase-merge", false, git_dir)) return rebase;
  return sequencer_step(git_dir);
}

std::string where_rebasing(const GitOperation& rebase) {
  // A location is given only when both the branch and the onto commit are known. Otherwise the
  // sentence omits it.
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
    // A start of 40 or more lowercase hex characters is a detached commit, so the branch is left
    // empty and the bisect sentence drops "started from branch".
    operations.push_back(operation(GitOperationKind::Bisect, commit ? "" : start));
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
  // Reached only for a value outside the enumerators, which gives an empty name.
  return "";
}

std::string operation_sentence(const GitOperation& operation, bool unmerged) {
  switch (operation.kind) {
    case GitOperationKind::Merge:
      return unmerged ? "You have unmerged paths." : "All conflicts fixed but you are still merging.";
    case GitOperationKind::Am: return "You are in the middle of an am session.";
    case GitOperationKind::Rebase: {
      std::string where = where_rebasing(operation);
      // A rebase with nothing unmerged and no MERGE_MSG (conflicts_fixed_form false) is stopped at
      // an edit step, so it gets the amend wording.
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
  // For example, an unmerged rebase with fix "and then run" gives fix conflicts and then run "git
  // rebase --continue". Without conflicts it gives all conflicts fixed: run "git rebase
  // --continue", whatever `fix` is.
  auto continue_hint = [&](std::string_view fix) {
    return unmerged ? fmt::format("fix conflicts {} \"git {} --continue\"", fix, name)
                    : fmt::format("all conflicts fixed: run \"git {} --continue\"", name);
  };
  // Built once and shared by the am, rebase, cherry-pick and revert hints.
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
      // With nothing unmerged, the empty `fix` is never used.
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

std::string rebase_head_line(std::span<const GitOperation> operations) {
  for (const GitOperation& operation : operations) {
    // The first rebase with a known onto commit is used. The prefix reflects whether its steps
    // were read as interactive. With no such rebase, the result is empty.
    if (operation.kind != GitOperationKind::Rebase || operation.commit.empty()) continue;
    return fmt::format("{}rebase in progress; onto {}", operation.interactive ? "interactive " : "", operation.commit);
  }
  return {};
}

std::vector<std::string> rebase_step_lines(const GitOperation& operation) {
  constexpr std::size_t SHOWN = 2;
  std::vector<std::string> lines;
  if (operation.kind != GitOperationKind::Rebase || !operation.interactive) return lines;
  const std::size_t done = operation.done.size();
  if (done == 0) {
    lines.emplace_back("No commands done.");
  } else {
    lines.push_back(done == 1 ? "Last command done (1 command done):"
                              : fmt::format("Last commands done ({} commands done):", done));
    // With done = 5 and SHOWN = 2, i runs over 3 and 4, so only the last two are shown, followed
    // by the pointer to the done file. With done = 1, only index 0 is shown.
    for (std::size_t i = done > SHOWN ? done - SHOWN : 0; i < done; ++i) lines.push_back("   " + operation.done[i]);
    if (done > SHOWN) lines.emplace_back("  (see more in file .git/rebase-merge/done)");
  }
  const std::size_t todo = operation.todo.size();
  if (todo == 0) {
    lines.emplace_back("No commands remaining.");
  } else {
    lines.push_back(todo == 1 ? "Next command to do (1 remaining command):"
                              : fmt::format("Next commands to do ({} remaining commands):", todo));
    for (std::size_t i = 0; i < std::min(todo, SHOWN); ++i) lines.push_back("   " + operation.todo[i]);
    lines.emplace_back("  (use \"git rebase --edit-todo\" to view and edit)");
  }
  return lines;
}

}  // namespace vesk
