// git's long status rebuilt from porcelain v2: what `git status` prints, for the savings
// vesk records against it.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_status.hpp"

namespace vesk {
namespace {

// Collects the porcelain v2 records before anything is printed. Header fields hold the text after
// their key, verbatim. Each vector holds finished entry lines ending in a newline, in record
// order, so every section prints its entries in the order the records came.
struct LongForm {
  std::string head, oid, upstream, ab, stash;
  std::vector<std::string> staged, unstaged, untracked, unmerged;
  bool dirty_submodule = false;  // a submodule with changes or untracked files of its own
};

// The entry line of one change letter: "\tmodified:   a.txt", the word padded like git's.
std::string entry_line(char letter, std::string_view path) {
  // Any letter other than A, D, R, C or T falls to "modified:", so M and an unexpected letter
  // print alike.
  std::string_view word = letter == 'A'   ? "new file:"
                          : letter == 'D' ? "deleted:"
                          : letter == 'R' ? "renamed:"
                          : letter == 'C' ? "copied:"
                          : letter == 'T' ? "typechange:"
                                          : "modified:";
  // Each word is padded to 12 columns, as git pads it: "modified:" is 9 characters plus 3 spaces,
  // and "typechange:" is 11 plus 1.
  return fmt::format("\t{:<12}{}\n", word, path);
}

// A submodule's entry names what changed inside it: "sub (new commits, modified content)".
std::string with_submodule_changes(std::string_view path, std::string_view line, LongForm& form) {
  // In porcelain v2 a submodule's state is four characters starting with S. An M third or a U
  // fourth means modified content or untracked files inside it, which adds the submodule hint to
  // the unstaged section.
  std::string_view state = word_of_record(line, 2);
  if (state.size() == 4 && state[0] == 'S' && (state[2] == 'M' || state[3] == 'U')) form.dirty_submodule = true;
  std::string inside = submodule_changes(state);
  // When nothing inside is reported, the bare path is kept.
  return inside.empty() ? std::string(path) : fmt::format("{} ({})", path, inside);
}

// Header lines set their field and stop. Then 1 (ordinary), 2 (rename or copy), u (unmerged) and ?
// (untracked) records fill their lists. Any other line is dropped.
void read_record(std::string_view line, LongForm& form) {
  auto header = [&](std::string_view key, std::string& field) {
    if (!line.starts_with(key)) return false;
    field = std::string(line.substr(key.size()));
    return true;
  };
  // The || chain stops at the first key that matches, so a line sets at most one field.
  if (header("# branch.head ", form.head) || header("# branch.oid ", form.oid) ||
      header("# branch.upstream ", form.upstream) || header("# branch.ab ", form.ab) ||
      header("# stash ", form.stash)) {
    return;
  }
  // The guard keeps line[0] and the later substr(2) in range.
  if (line.size() < 3) return;
  std::string_view xy = word_of_record(line, 1);
  // A '.' means no change on that side, so one record can put the same path in both the staged and
  // the unstaged lists.
  if (line[0] == '1' && xy.size() == 2) {
    std::string_view path = split_porcelain_record(line);
    if (xy[0] != '.') form.staged.push_back(entry_line(xy[0], path));
    // Only the unstaged side names what changed inside a submodule.
    if (xy[1] != '.') form.unstaged.push_back(entry_line(xy[1], with_submodule_changes(path, line, form)));
  } else if (line[0] == '2' && xy.size() == 2) {
    // The text after the tab is the original path; the last word before the tab is the new one. "2
    // R. … R100 new.txt\told.txt" stages "\trenamed:    old.txt -> new.txt". With no tab, the
    // source is empty.
    std::size_t tab = line.find('\t');
    std::string_view before = line.substr(0, tab);
    std::string_view target = before.substr(before.rfind(' ') + 1);
    std::string_view source = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    if (xy[0] != '.') form.staged.push_back(entry_line(xy[0], fmt::format("{} -> {}", source, target)));
    if (xy[1] != '.') form.unstaged.push_back(entry_line(xy[1], with_submodule_changes(target, line, form)));
  } else if (line[0] == 'u') {
    // Unmerged labels such as "both modified:" are padded to 17 columns. unmerged_title later
    // finds them by this "\t<kind>:" prefix.
    form.unmerged.push_back(fmt::format("\t{:<17}{}\n", fmt::format("{}:", conflict_kind(xy)), split_porcelain_record(line)));
  } else if (line[0] == '?') {
    // Drops the "? " before the path.
    form.untracked.push_back(fmt::format("\t{}\n", line.substr(2)));
  }
}

// Only "1" is singular; "0" and every other count get "commits".
std::string commits(std::string_view count) {
  return fmt::format("{} commit{}", count, count == "1" ? "" : "s");
}

std::string tracking_text(const LongForm& form) {
  // Without an upstream, no tracking lines are printed.
  if (form.upstream.empty()) return {};
  // An upstream with no "# branch.ab" line is reported as gone.
  if (form.ab.empty()) {
    return fmt::format("Your branch is based on '{}', but the upstream is gone.\n"
                       "  (use \"git branch --unset-upstream\" to fixup)\n", form.upstream);
  }
  std::string_view ab = form.ab;
  // ab is "+<ahead> -<behind>". "+3 -1" gives ahead "3" (after the '+' up to the space) and behind
  // "1" (after the last '-').
  std::string_view ahead = ab.substr(1, ab.find(' ') - 1);
  std::string_view behind = ab.substr(ab.rfind('-') + 1);
  if (ahead == "0" && behind == "0") return fmt::format("Your branch is up to date with '{}'.\n", form.upstream);
  if (behind == "0") {
    return fmt::format("Your branch is ahead of '{}' by {}.\n  (use \"git push\" to publish your local commits)\n",
                       form.upstream, commits(ahead));
  }
  if (ahead == "0") {
    return fmt::format("Your branch is behind '{}' by {}, and can be fast-forwarded.\n"
                       "  (use \"git pull\" to update your local branch)\n", form.upstream, commits(behind));
  }
  return fmt::format("Your branch and '{}' have diverged,\nand have {} and {} different commits each, "
                     "respectively.\n  (use \"git pull\" if you want to integrate the remote branch with yours)\n",
                     form.upstream, ahead, behind);
}

// An empty list prints nothing, not even its title. Otherwise it prints the title, the entries and
// one blank line.
void section(std::string& out, std::string_view title, const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  out += title;
  for (const std::string& entry : entries) out += entry;
  out += '\n';
}

// The title of the unmerged paths and its hints: a merge or cherry-pick is concluded by a
// commit, so git offers no unstaging then; a conflict with a deletion is resolved by git rm.
std::string unmerged_title(const LongForm& form, std::span<const GitOperation> operations) {
  std::string title = "Unmerged paths:\n";
  // A merge or cherry-pick in progress drops the unstage hint.
  bool concluded_by_commit = std::ranges::any_of(operations, [](const GitOperation& operation) {
    return operation.kind == GitOperationKind::Merge || operation.kind == GitOperationKind::CherryPick;
  });
  if (!concluded_by_commit) title += "  (use \"git restore --staged <file>...\" to unstage)\n";
  auto has = [&](std::string_view kind) {
    return std::ranges::any_of(form.unmerged, [&](const std::string& entry) { return entry.starts_with(fmt::format("\t{}:", kind)); });
  };
  bool deletion = has("deleted by us") || has("deleted by them");
  bool both_deleted = has("both deleted");
  // other is true when any conflict is neither a deletion by one side nor both deleted.
  bool other = std::ranges::any_of(form.unmerged, [](const std::string& entry) {
    return !entry.starts_with("\tdeleted by") && !entry.starts_with("\tboth deleted:");
  });
  // Plain conflicts only get "add". Only both-deleted ones get "rm". A deletion by one side, or
  // any mix, gets "add/rm".
  if (!both_deleted && !deletion) return title + "  (use \"git add <file>...\" to mark resolution)\n";
  if (both_deleted && !deletion && !other) return title + "  (use \"git rm <file>...\" to mark resolution)\n";
  return title + "  (use \"git add/rm <file>...\" as appropriate to mark resolution)\n";
}

// The line after the sections; none when something is staged.
std::string_view closing_line(const LongForm& form) {
  // If anything is staged, no closing line is printed.
  if (!form.staged.empty()) return {};
  if (!form.unstaged.empty() || !form.unmerged.empty()) {
    return "no changes added to commit (use \"git add\" and/or \"git commit -a\")\n";
  }
  if (!form.untracked.empty()) {
    return "nothing added to commit but untracked files present (use \"git add\" to track)\n";
  }
  // An oid of "(initial)" marks a repository without commits.
  if (form.oid == "(initial)") return "nothing to commit (create/copy files and use \"git add\" to track)\n";
  return "nothing to commit, working tree clean\n";
}

}  // namespace

// Prints git's order: branch line, tracking, one paragraph per operation, then the staged,
// unmerged, unstaged and untracked sections, a closing line and the stash count.
std::string long_status_text(std::string_view porcelain, std::span<const GitOperation> operations) {
  LongForm form;
  // Every record is read first because earlier output depends on later lists, such as whether
  // unmerged paths remain.
  for (std::string_view line : git_output_lines(porcelain)) read_record(line, form);
  std::string rebasing = rebase_head_line(operations);
  // A detached HEAD prints the rebase line when there is one. Otherwise it prints the oid's first
  // 7 characters.
  std::string out = form.head != "(detached)" ? fmt::format("On branch {}\n", form.head)
                    : !rebasing.empty()       ? rebasing + "\n"
                                              : fmt::format("HEAD detached at {}\n", std::string_view(form.oid).substr(0, 7));
  std::string tracking = tracking_text(form);
  out += tracking;
  // git leaves a blank line after the tracking lines or "No commits yet", not after the branch alone.
  if (form.oid == "(initial)") out += "\nNo commits yet\n";
  if (!tracking.empty() || form.oid == "(initial)") out += '\n';
  for (const GitOperation& operation : operations) {
    for (const std::string& line : rebase_step_lines(operation)) out += line + "\n";
    // An operation's sentence and hints change while conflicts remain.
    out += operation_sentence(operation, !form.unmerged.empty()) + "\n";
    for (const std::string& hint : operation_hints(operation, !form.unmerged.empty())) {
      out += fmt::format("  ({})\n", hint);
    }
    out += '\n';
  }
  section(out, "Changes to be committed:\n  (use \"git restore --staged <file>...\" to unstage)\n", form.staged);
  section(out, unmerged_title(form, operations), form.unmerged);
  // Any unstaged deletion makes the hint read "add/rm".
  bool deletion = std::ranges::any_of(form.unstaged, [](const std::string& e) { return e.starts_with("\tdeleted:"); });
  section(out,
          fmt::format("Changes not staged for commit:\n  (use \"git {} <file>...\" to update what will be committed)\n"
                      "  (use \"git restore <file>...\" to discard changes in working directory)\n{}",
                      deletion ? "add/rm" : "add",
                      form.dirty_submodule ? "  (commit or discard the untracked or modified content in submodules)\n" : ""),
          form.unstaged);
  section(out, "Untracked files:\n  (use \"git add <file>...\" to include in what will be committed)\n", form.untracked);
  out += closing_line(form);
  if (!form.stash.empty()) {
    // stash holds the count text after "# stash "; "1" picks "entry".
    out += fmt::format("Your stash currently has {} {}\n", form.stash, form.stash == "1" ? "entry" : "entries");
  }
  return out;
}

}  // namespace vesk
