/*
 * Runs `vesk git status` against real repositories built in a GitSandbox and compares its
 * condensed text and JSON with git's own output; it also unit-tests the porcelain parser, the path
 * quoting helpers and the JSON writer directly. Each test first builds a repository state through
 * `box.sh`, whose failing steps fail the test, then runs vesk through `run_vesk` and checks
 * stdout, stderr and the exit status. Several tests rebuild git's long status with
 * `long_status_text` from `--porcelain=v2 --branch` output and demand it equal `git status` byte
 * for byte, since the reported savings are counted against that long form. The GitConflicts
 * fixture gives every operation test the same three diverging branches.
 */
#include <gtest/gtest.h>

#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_path.hpp"
#include "cmd/git/git_status.hpp"
#include "git/git_sandbox.hpp"
#include "run_vesk.hpp"
#include "sqlite3_cli.hpp"

namespace vesk {
namespace {

using testing::GitSandbox;
using testing::run_vesk;

// One script leaves every kind of entry: a.txt staged, b.txt deleted but not staged, a staged
// rename whose name has a space, both.txt staged and then edited again, and two untracked files,
// one with a non-ASCII name. So 2 staged is a.txt plus both.txt, 1 modified is both.txt, and 2
// untracked is c.txt plus the UTF-8 name.
TEST(GitStatus, EveryEntryKindInOneWorkTree) {
  GitSandbox box;
  box.init("r");
  box.sh("r",
         "printf 'a\\n' > a.txt; printf 'b\\n' > b.txt; printf 'o\\n' > 'old name.txt';"
         "printf 'm\\n' > both.txt; git add . && git commit -qm one;"
         "printf 'a2\\n' > a.txt; git add a.txt; rm b.txt;"
         "git mv 'old name.txt' 'new name.txt';"
         "printf 'm2\\n' > both.txt; git add both.txt; printf 'm3\\n' > both.txt;"
         "printf 'c\\n' > c.txt; printf 'x\\n' > caf\xC3\xA9.py");
  auto run = run_vesk({"git", "-C", box.path("r").string(), "status"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The summary counts modified before deleted, but the details list deleted before modified;
  // renames come last in both. The UTF-8 name is shown in git's default octal quoting.
  EXPECT_EQ(run.out,
            "[status] 2 staged, 1 modified, 1 deleted, 2 untracked, 1 renamed\n"
            "  branch: main\n"
            "  staged: M a.txt\n"
            "  staged: M both.txt\n"
            "  deleted: b.txt\n"
            "  modified: both.txt\n"
            "  untracked: c.txt\n"
            "  untracked: \"caf\\303\\251.py\"\n"
            "  renamed: old name.txt -> new name.txt\n");
}

// What git's long status says of each entry survives: a renamed file edited since, an
// unstaged deletion and type change by git's words, what changed inside a submodule.
TEST(GitStatus, EveryFactOfGitsLongStatus) {
  // A separate repository committed first, so that it can be added below as a submodule of r.
  GitSandbox box;
  box.init("inner");
  box.sh("inner", "echo i > i.txt && git add . && git commit -qm inner");
  box.init("r");
  // `protocol.file.allow=always` lets `submodule add` clone the local `../inner` path. After the
  // first commit, old.txt is renamed and edited, d is deleted, and the regular file `link` becomes
  // a symlink (a type change). Inside sub there is a new commit, an edit to a tracked file and an
  // untracked file, which give the three notes on the submodule line.
  box.sh("r",
         "printf 'o\\n' > old.txt && printf 'd\\n' > d && printf 'l\\n' > link && "
         "git -c protocol.file.allow=always submodule add -q ../inner sub 2>/dev/null && git add . && git commit -qm one &&"
         "git mv old.txt new.txt && printf 'edit\\n' >> new.txt && rm d && rm link && ln -s d link &&"
         "(cd sub && echo j > j.txt && git add j.txt && git commit -qm more && echo k >> i.txt && echo u > u.txt)");
  auto run = run_vesk({"git", "-C", box.path("r").string(), "status"});
  EXPECT_EQ(run.status, 0) << run.err;
  // new.txt counts both as modified and as renamed; sub is the second modified entry.
  EXPECT_EQ(run.out,
            "[status] 2 modified, 1 deleted, 1 typechange, 1 renamed\n"
            "  branch: main\n"
            "  deleted: d\n"
            "  typechange: link\n"
            "  modified: new.txt\n"
            "  modified: sub (new commits, modified content, untracked content)\n"
            "  renamed: old.txt -> new.txt\n");
  // The long form the savings are counted against is git's own.
  std::string porcelain = box.sh("r", "git status --porcelain=v2 --branch");
  // The same state, read from porcelain v2, must rebuild git's long form exactly, submodule notes
  // included.
  EXPECT_EQ(long_status_text(porcelain), box.sh("r", "git status"));
}

// A name is printed as git quotes it, whatever bytes it holds: a line feed never splits an
// entry, an escape never reaches the terminal, bytes that are not UTF-8 never fail the JSON.
TEST(GitStatus, NamesQuotedAsGitQuotesThemInTextAndJson) {
  // The names hold a line feed inside a directory name, a byte that is not UTF-8, an escape
  // sequence and a UTF-8 name. The untracked folder shows as a single `dir\nx/` entry and not as
  // its file, as git lists it.
  GitSandbox box;
  box.init("r");
  box.sh("r",
         "echo a > a && git add a && git commit -qm one && mkdir \"$(printf 'dir\\nx')\" &&"
         "touch \"$(printf 'dir\\nx/f')\" \"$(printf 'bad\\377')\" \"$(printf 'esc\\033[31mred')\" \"caf\xC3\xA9.py\"");
  std::string repo = box.path("r").string();
  auto text = run_vesk({"git", "-C", repo, "status"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "[status] 4 untracked\n  branch: main\n"
            "  untracked: \"bad\\377\"\n"
            "  untracked: \"caf\\303\\251.py\"\n"
            "  untracked: \"dir\\nx/\"\n"
            "  untracked: \"esc\\033[31mred\"\n");
  auto json = run_vesk({"git", "-C", repo, "status", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // In JSON each backslash of git's quoting is escaped once more, so the byte that is not UTF-8
  // reaches the writer only as ASCII text.
  EXPECT_NE(json.out.find("\"untracked: \\\"bad\\\\377\\\"\""), std::string::npos) << json.out;
  // With core.quotePath off git prints the UTF-8 name as it is; vesk still quotes it.
  auto unquoted = run_vesk({"git", "-C", repo, "-c", "core.quotePath=false", "status"});
  // `-c core.quotePath=false` is passed on to git, yet the text still matches the quoted form
  // above.
  EXPECT_EQ(unquoted.out, text.out);
}

TEST(GitStatus, CleanDetachedUnbornAndUnmerged) {
  GitSandbox box;
  box.init("r");
  // Before the first commit the branch is unborn: nothing to report, and the branch is still named
  // main.
  auto unborn = run_vesk({"git", "-C", box.path("r").string(), "status"});
  EXPECT_EQ(unborn.out, "[status] clean\n  branch: main\n");

  box.sh("r", "echo base > f.txt && git add f.txt && git commit -qm base");
  // `--show-stats` writes the savings line to stderr only; stdout stays the same as without it.
  auto clean = run_vesk({"git", "-C", box.path("r").string(), "status", "--show-stats"});
  EXPECT_EQ(clean.out, "[status] clean\n  branch: main\n");
  EXPECT_TRUE(clean.err.starts_with("\n[vesk] ")) << clean.err;
  EXPECT_TRUE(clean.err.ends_with("% reduction)\n")) << clean.err;

  box.sh("r", "git checkout -q --detach HEAD");
  auto detached = run_vesk({"git", "-C", box.path("r").string(), "status"});
  // A detached HEAD is named by its commit (here git's own two lines are the shorter text).
  std::string head = box.sh("r", "git rev-parse --short=7 HEAD").substr(0, 7);
  EXPECT_NE(detached.out.find("detached at " + head), std::string::npos) << detached.out;
  auto detached_json = run_vesk({"git", "-C", box.path("r").string(), "status", "--json"});
  EXPECT_NE(detached_json.out.find("\"branch: (detached at " + head + ")\""), std::string::npos) << detached_json.out;

  // The merge conflicts on f.txt and exits non-zero; `|| true` keeps `sh` from failing the test on
  // it.
  box.sh("r",
         "git checkout -q main && git checkout -q -b side && echo side > f.txt &&"
         "git commit -qam side && git checkout -q main && echo main > f.txt &&"
         "git commit -qam main && (git merge -q side >/dev/null 2>&1 || true)");
  auto conflict = run_vesk({"git", "-C", box.path("r").string(), "status", "--json"});
  EXPECT_NE(conflict.out.find("\"summary\": \"merge in progress, 1 unmerged\""), std::string::npos) << conflict.out;
  EXPECT_NE(conflict.out.find("\"unmerged: both modified: f.txt\""), std::string::npos) << conflict.out;
}

// Three branches that conflict in every way a rebase, merge, cherry-pick or revert can stop on.
class GitConflicts : public ::testing::Test {
 protected:
  // base holds f and d. side rewrites f's second line, adds n and deletes d; main rewrites the
  // same line differently, adds its own n and edits d. Replaying one branch on the other therefore
  // stops on a content conflict (f), an add/add conflict (n) and a modify/delete conflict (d).
  void SetUp() override {
    box_.init("r");
    box_.sh("r",
            "printf 'a\\nb\\n' > f && printf 'k\\n' > d && git add . && git commit -qm base &&"
            "git checkout -qb side && printf 'a\\nSIDE\\n' > f && printf 'side\\n' > n && git rm -q d &&"
            "git add n && git commit -qam side && git checkout -q main && printf 'a\\nMAIN\\n' > f &&"
            "printf 'main\\n' > n && printf 'kk\\n' > d && git add . && git commit -qm main");
  }
  std::string repo() const { return box_.path("r").string(); }
  // Extra flags go after `status`, so they reach the status command and not git's global options.
  testing::RunResult status(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"git", "-C", repo(), "status"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_vesk(args);
  }
  GitSandbox box_;
};

TEST_F(GitConflicts, RebaseSaysEachConflictAndHowToGoOnOrAbort) {
  // main's tip is taken before the rebase: it is the commit the rebase replays, named in git's
  // "pick" line.
  std::string picked = box_.sh("r", "git rev-parse --short=7 main").substr(0, 7);
  // Rebasing main onto side makes side "us", so the deletion of d shows as "deleted by us".
  box_.sh("r", "git rebase side >/dev/null 2>&1 || true");
  std::string onto = box_.sh("r", "git rev-parse --short=7 side").substr(0, 7);
  auto text = status();
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "[status] rebase in progress, 3 unmerged\n"
                      "  branch: (detached at " + onto + ")\n"
                      "  rebase: You are currently rebasing branch 'main' on '" + onto + "'.\n"
                      "  Last command done (1 command done):\n"
                      "     pick " + picked + " main\n"
                      "  No commands remaining.\n"
                      "  hint: fix conflicts and then run \"git rebase --continue\"\n"
                      "  hint: use \"git rebase --skip\" to skip this patch\n"
                      "  hint: use \"git rebase --abort\" to check out the original branch\n"
                      "  unmerged: deleted by us: d\n"
                      "  unmerged: both modified: f\n"
                      "  unmerged: both added: n\n");
  auto json = status({"--json"});
  EXPECT_NE(json.out.find("\"summary\": \"rebase in progress, 3 unmerged\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("    \"hint: fix conflicts and then run \\\"git rebase --continue\\\"\",\n"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("    \"unmerged: deleted by us: d\",\n"), std::string::npos) << json.out;
  // Resolved, the same rebase asks only to continue.
  box_.sh("r", "git add f n && git rm -q d");
  EXPECT_NE(status({"--json"}).out.find("\"hint: all conflicts fixed: run \\\"git rebase --continue\\\"\""),
            std::string::npos);
}

// Each operation in git's own words, from a linked work tree and one of its folders (git
// gives the paths from there): the operation's marks are the work tree's own.
TEST_F(GitConflicts, EveryOperationInGitsWordsFromALinkedWorkTree) {
  // r detaches first so that main can be checked out in the linked work tree w. vesk runs from
  // w/sub, which is why the paths are given relative to it, as "../d".
  box_.sh("r", "git checkout -q --detach && git worktree add -q ../w main && mkdir ../w/sub");
  std::string side = box_.sh("r", "git rev-parse --short=7 side").substr(0, 7);
  // A command that starts the operation, one that ends it, and substrings the JSON output must
  // contain.
  struct Case {
    std::string start, finish;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"git merge side", "git merge --abort",
       {"\"summary\": \"merge in progress, 3 unmerged\"", "\"merge: You have unmerged paths.\"",
        "\"hint: use \\\"git merge --abort\\\" to abort the merge\"", "\"unmerged: deleted by them: ../d\"",
        "\"unmerged: both added: ../n\""}},
      {"git cherry-pick side", "git cherry-pick --abort",
       {"\"cherry-pick: You are currently cherry-picking commit " + side + ".\"",
        "\"hint: fix conflicts and run \\\"git cherry-pick --continue\\\"\"",
        "\"hint: use \\\"git cherry-pick --abort\\\" to cancel the cherry-pick operation\""}},
      {"printf 'a\\nOTHER\\n' > f && git commit -qam e && git revert --no-edit HEAD~1", "git revert --abort",
       {"\"revert: You are currently reverting commit ", "\"hint: use \\\"git revert --skip\\\" to skip this patch\""}},
      {"git bisect start -q 2>/dev/null || git bisect start; git bisect bad HEAD && git bisect good HEAD~1",
       "git bisect reset -q main 2>/dev/null || git bisect reset main",
       {"\"summary\": \"bisect in progress", "\"bisect: You are currently bisecting, started from branch 'main'.\"",
        "\"hint: use \\\"git bisect reset\\\" to get back to the original branch\""}},
      {"GIT_SEQUENCE_EDITOR='sed -i 1s/^pick/edit/' git rebase -q -i HEAD~1", "git rebase --abort",
       {"\"rebase: You are currently editing a commit while rebasing branch 'main' on '",
        "\"hint: use \\\"git commit --amend\\\" to amend the current commit\""}},
  };
  // Each operation starts in w with its output discarded and its non-zero exit ignored; it is then
  // ended and w is reset hard to main, so the next case starts from a clean tree.
  for (const Case& c : cases) {
    box_.sh("w", "(" + c.start + ") >/dev/null 2>&1 || true");
    auto run = run_vesk({"git", "-C", box_.path("w/sub").string(), "status", "--json"});
    EXPECT_EQ(run.status, 0) << c.start << run.err;
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << c.start << "\n" << run.out;
    box_.sh("w", c.finish + " >/dev/null 2>&1; git reset -q --hard main");
  }
  // Nothing under way: nothing said.
  EXPECT_EQ(run_vesk({"git", "-C", box_.path("w").string(), "status"}).out, "[status] clean\n  branch: main\n");
}

// An interactive rebase keeps git's lines on its steps done and to do, in the summary and in
// the long form the savings are counted against.
TEST_F(GitConflicts, RebaseKeepsItsStepsDoneAndToDo) {
  // Four commits on side; a rebase of all four with every pick turned into edit stops at the
  // first. The two continues below then leave 3 steps done and 1 to do.
  box_.sh("r", "git checkout -q side && for i in 1 2 3 4; do echo $i > s$i; git add s$i; git commit -qm \"step $i\"; done");
  box_.sh("r", "GIT_SEQUENCE_EDITOR=\"sed -i 's/^pick/edit/'\" git rebase -q -i HEAD~4 >/dev/null 2>&1 || true");
  box_.sh("r", "git rebase --continue >/dev/null 2>&1 || true; git rebase --continue >/dev/null 2>&1 || true");
  // The operation is read from r's own .git directory and must be exactly the one rebase.
  std::vector<GitOperation> rebasing = operations_in_progress(box_.path("r/.git"));
  ASSERT_EQ(rebasing.size(), 1u);
  std::string git_says = box_.sh("r", "git status");
  EXPECT_NE(git_says.find("Last commands done (3 commands done):"), std::string::npos) << git_says;
  // Given that operation, the rebuilt long form must carry git's lines on the steps done and still
  // to do.
  EXPECT_EQ(long_status_text(box_.sh("r", "git status --porcelain=v2 --branch"), rebasing), git_says);
  auto summary = status();
  EXPECT_NE(summary.out.find("Next command to do (1 remaining command):\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("step 4"), std::string::npos) << summary.out;
  box_.sh("r", "git rebase --abort");
}

// The long form the savings are counted against says the operation as git does.
TEST_F(GitConflicts, LongFormRebuiltWithTheOperation) {
  // Both operations stop on the fixture's conflicts; each case is aborted at the end of its pass.
  for (std::string start : {"git merge side", "git cherry-pick side"}) {
    box_.sh("r", start + " >/dev/null 2>&1 || true");
    std::vector<GitOperation> operations = operations_in_progress(box_.path("r/.git"));
    ASSERT_EQ(operations.size(), 1u) << start;
    EXPECT_EQ(long_status_text(box_.sh("r", "git status --porcelain=v2 --branch"), operations), box_.sh("r", "git status"))
        << start;
    box_.sh("r", "git add . && git status >/dev/null");
    // Staging every file resolves the conflicts, but the operation is still under way until it is
    // aborted or concluded.
    EXPECT_EQ(operations_in_progress(box_.path("r/.git")).size(), 1u);
    box_.sh("r", "git merge --abort 2>/dev/null || git cherry-pick --abort");
  }
}

// With `--json`, neither `-s` nor `--porcelain=v1` switches vesk over to git's short output, and
// `--no-pager` before `-C` is accepted as a global flag.
TEST(GitStatus, JsonFormAndFlagsVeskSetsItself) {
  GitSandbox box;
  box.init("r");
  box.sh("r", "echo x > new.txt");
  auto run = run_vesk({"git", "--no-pager", "-C", box.path("r").string(), "status", "-s", "--json",
                       "--porcelain=v1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\n"
            "  \"operation\": \"status\",\n"
            "  \"summary\": \"1 untracked\",\n"
            "  \"details\": [\n"
            "    \"branch: main\",\n"
            "    \"untracked: new.txt\"\n"
            "  ],\n"
            "  \"rendered\": \"[status] 1 untracked\\n  branch: main\\n  untracked: new.txt\"\n"
            "}\n");
}

// NUL-separated porcelain and the explicit long form are passed through unchanged, matching git's
// output byte for byte.
TEST(GitStatus, NulTerminatedAndLongFormsPassThrough) {
  GitSandbox box;
  box.init("r");
  box.sh("r", "echo x > 'a b.txt' && echo y > c.txt");
  std::string repo = box.path("r").string();
  auto z = run_vesk({"git", "-C", repo, "status", "-z", "--porcelain"});
  EXPECT_EQ(z.status, 0);
  EXPECT_EQ(z.out, box.sh("r", "git status -z --porcelain"));
  auto long_form = run_vesk({"git", "-C", repo, "status", "--long"});
  EXPECT_EQ(long_form.out, box.sh("r", "git status --long"));
}

// The short forms the user asks for are git's own; the default view names the upstream and
// how far the branch is ahead of it or behind it.
TEST(GitStatus, UpstreamTrackingAndTheUsersShortForms) {
  GitSandbox box;
  box.init("origin");
  box.sh("origin", "echo a > a.txt && git add a.txt && git commit -qm one && echo b >> a.txt && git commit -qam two");
  box.sh("", "git clone -q origin r");
  // Resetting one commit back leaves the clone 1 behind origin/main; the new local commit puts it
  // 1 ahead. a.txt is then edited and u.txt left untracked.
  box.sh("r", "git reset -q --hard HEAD~1 && echo c > c.txt && git add c.txt && git commit -qm local &&"
              "echo d >> a.txt && echo u > u.txt");
  std::string repo = box.path("r").string();
  auto run = run_vesk({"git", "-C", repo, "status"});
  EXPECT_EQ(run.out, "[status] 1 modified, 1 untracked\n  branch: main (origin/main, ahead 1, behind 1)\n"
                     "  modified: a.txt\n  untracked: u.txt\n");
  // -vv: the long form with the diff of every change.
  for (std::vector<std::string> form :
       {std::vector<std::string>{"-sb"}, {"--short"}, {"--porcelain"}, {"-s", "-b"}, {"-vv"}, {"--verbose"}}) {
    // Each form the user asks for must equal git's output for the same flags; `joined` rebuilds
    // the flags as one shell string.
    std::vector<std::string> argv{"git", "-C", repo, "status"};
    argv.insert(argv.end(), form.begin(), form.end());
    std::string joined;
    for (const std::string& f : form) joined += " " + f;
    EXPECT_EQ(run_vesk(argv).out, box.sh("r", "git status" + joined)) << joined;
  }
  // After the hard reset to origin/main and one empty commit, the branch is only ahead, so
  // "behind" is left out. u.txt survives the reset because it is untracked.
  box.sh("r", "git push -q origin HEAD:side 2>/dev/null; git fetch -q && git reset -q --hard origin/main && "
              "git commit -q --allow-empty -m ahead");
  EXPECT_EQ(run_vesk({"git", "-C", repo, "status"}).out,
            "[status] 1 untracked\n  branch: main (origin/main, ahead 1)\n  untracked: u.txt\n");
}

// Savings are counted against git's long status, rebuilt from the machine form vesk reads.
TEST(GitStatus, LongFormRebuiltAsGitPrintsIt) {
  GitSandbox box;
  box.init("origin");
  box.sh("origin", "printf 'a\\n' > a.txt && printf 'b\\n' > b.txt && printf 'o\\n' > old.txt && git add . && git commit -qm one");
  box.sh("", "git clone -q origin r");
  // The clone gets a local commit (ahead 1), a staged edit that is then edited again, a deletion,
  // a rename, a staged new file and an untracked file.
  box.sh("r", "git commit -q --allow-empty -m mine && printf 'a2\\n' > a.txt && git add a.txt &&"
              "printf 'a3\\n' > a.txt && rm b.txt && git mv old.txt new.txt && printf 'n\\n' > n.txt && git add n.txt &&"
              "printf 'u\\n' > u.txt");
  std::string porcelain = box.sh("r", "git status --porcelain=v2 --branch");
  EXPECT_EQ(long_status_text(porcelain), box.sh("r", "git status"));
  // A fresh clone, clean and level with its upstream, is the second long form checked.
  box.sh("", "rm -rf r2 && git clone -q origin r2");
  EXPECT_EQ(long_status_text(box.sh("r2", "git status --porcelain=v2 --branch")), box.sh("r2", "git status"));
}

// Entries the user asks for besides the usual ones: the stash, and the ignored files (git's
// own list of them).
TEST(GitStatus, StashAndIgnoredFilesWhenAsked) {
  GitSandbox box;
  box.init("r");
  // One stash entry is saved, x.log matches the ignore rule, and u.txt stays untracked.
  box.sh("r", "echo '*.log' > .gitignore && echo a > a.txt && git add . && git commit -qm one &&"
              "echo b >> a.txt && git stash -q && echo x > x.log && echo u > u.txt");
  std::string repo = box.path("r").string();
  auto stash = run_vesk({"git", "-C", repo, "status", "--show-stash"});
  EXPECT_EQ(stash.out, "[status] 1 untracked\n  branch: main\n  stash: 1 entry\n  untracked: u.txt\n");
  EXPECT_EQ(long_status_text(box.sh("r", "git status --porcelain=v2 --branch --show-stash")),
            box.sh("r", "git status --show-stash"));
  // `--ignored` is passed through as git's own output.
  EXPECT_EQ(run_vesk({"git", "-C", repo, "status", "--ignored"}).out, box.sh("r", "git status --ignored"));
  box.init("unborn");
  // An unborn repository's long form is rebuilt too.
  EXPECT_EQ(long_status_text(box.sh("unborn", "git status --porcelain=v2 --branch")), box.sh("unborn", "git status"));
}

TEST(GitStatus, OutsideARepositoryGitsMessagePassesThrough) {
  GitSandbox box;
  std::filesystem::create_directories(box.path("plain"));
  // `GIT_CEILING_DIRECTORIES` stops git's search at the sandbox root, so a repository above the
  // temporary folder cannot be found instead.
  auto run = run_vesk({"git", "-C", box.path("plain").string(), "status"},
                      testing::with_env({{"GIT_CEILING_DIRECTORIES", box.root().string()}}));
  // git's exit code 128 and its message on stderr are passed on, with nothing written to stdout.
  EXPECT_EQ(run.status, 128);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("not a git repository"), std::string::npos) << run.err;
}

TEST(GitStatus, AnalyticsRowOfCategoryGit) {
  GitSandbox box;
  box.init("r");
  std::string db = box.path("a.db").string();
  // Analytics are turned on and pointed at a database inside the sandbox, so the test can read
  // back the one row written.
  auto run = run_vesk({"git", "-C", box.path("r").string(), "status", "--json"},
                      testing::with_env({{"VESK_DISABLE_ANALYTICS", "0"}, {"VESK_ANALYTICS_DB", db}}));
  EXPECT_EQ(run.status, 0) << run.err;
  // The command line as the user ran it, global flags included.
  EXPECT_EQ(testing::sqlite3_row(db), "git|vesk git -C " + box.path("r").string() + " status --json|full");
}

// The records are fed straight to the parser. The `!` ignored entry is left out of the result; an
// ordinary `C.` record shows as staged with its one path; a `2 C.` copy shows as staged as source
// -> copy; a `2 R.` rename is counted only as renamed; `.T` is a type change in the work tree. The
// CRLF endings do not reach the output.
TEST(GitStatus, PorcelainRecordsParsedAsLines) {
  // CRLF line ends, a type change in the work tree, a copied entry, quoted paths.
  GitResult result = parse_git_status(
      "# branch.oid (initial)\r\n# branch.head dev\r\n"
      "1 .T N... 100644 100644 100644 abc abc link\r\n"
      "1 C. N... 100644 100644 100644 abc abc \"tab\\there\"\r\n"
      "2 R. N... 100644 100644 100644 abc abc R100 \"caf\\303\\251.py\"\told.py\r\n"
      "2 C. N... 100644 100644 100644 abc abc C100 copy.py\tsource.py\r\n"
      "! ignored.log\r\n"
      "? \"q\\\"uote\"\r\n");
  EXPECT_EQ(result.rendered,
            "[status] 2 staged, 1 typechange, 1 untracked, 1 renamed\n"
            "  branch: dev\n  staged: C \"tab\\there\"\n  staged: C source.py -> copy.py\n  typechange: link\n"
            "  untracked: \"q\\\"uote\"\n"
            "  renamed: old.py -> \"caf\\303\\251.py\"");
  // For an unmerged `u` record the path comes after ten fields and keeps its space.
  EXPECT_EQ(split_porcelain_record("u UU N... 100644 100644 100644 100644 a b c my file"), "my file");
  // A record with fewer fields yields its last field.
  EXPECT_EQ(split_porcelain_record("1 M."), "M.");
  EXPECT_EQ(split_porcelain_record(""), "");
}

TEST(GitPath, QuotesAsGitQuotesAndReadsBack) {
  struct Case {
    std::string plain, quoted;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"plain name.txt", "plain name.txt"},
           {"caf\xC3\xA9.py", "\"caf\\303\\251.py\""},
           {"a\nb\tc\\d\"e", "\"a\\nb\\tc\\\\d\\\"e\""},
           {"esc\x1b[31m\x7f\x01\xff", "\"esc\\033[31m\\177\\001\\377\""},
           {"\a\b\f\r\v", "\"\\a\\b\\f\\r\\v\""},
           {"", ""},
       }) {
    // Quoting follows git: C escapes for the named control characters, backslash and double quote,
    // and three-digit octal for other control bytes and for every byte from 0x7f up. A name that
    // needs none stays bare, and the empty name stays empty.
    EXPECT_EQ(quote_git_path(c.plain), c.quoted) << c.plain;
    EXPECT_EQ(unquote_git_path(c.quoted), c.plain) << c.quoted;
    // Requoting a name that git already quoted leaves it unchanged.
    EXPECT_EQ(requoted_git_path(c.quoted), c.quoted) << c.quoted;
  }
}

TEST(GitPath, UnquotesCStyleQuotedPaths) {
  struct Case {
    std::string quoted, plain;
  };
  // Input that is not a well-formed quoted name comes back as given: a lone quote, an unknown
  // escape, a two-digit octal escape, or an unescaped quote inside. Two quotes alone unquote to
  // the empty name.
  for (const Case& c : std::initializer_list<Case>{
           {"\"caf\\303\\251.py\"", "caf\xC3\xA9.py"},
           {"\"a\\tb\\\\c\\\"d\\n\"", "a\tb\\c\"d\n"},
           {"plain name.txt", "plain name.txt"},
           {"\"", "\""},
           {"\"bad\\q\"", "\"bad\\q\""},
           {"\"cut\\30\"", "\"cut\\30\""},
           {"\"in\"side\"", "\"in\"side\""},
           {"\"\"", ""},
       }) {
    EXPECT_EQ(unquote_git_path(c.quoted), c.plain) << c.quoted;
  }
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST(GitResultJson, WriterFailureIsTheSerializeError) {
  // The detail's bytes are not UTF-8, so the JSON writer fails and `git_result_json` returns the
  // error in place of text.
  GitResult bad = build_git_result("log", "1 commit", {"\xff\xfe"});
  auto json = git_result_json(bad);
  ASSERT_FALSE(json.has_value());
  // `serialize_result_error` wraps the writer's message with a fixed prefix.
  EXPECT_TRUE(serialize_result_error(json.error().message())
                  .message()
                  .starts_with("failed to serialize result: "));
  GitResult escaped = build_git_result("log", "a\"b", {});
  // A quote in the summary is escaped in both `summary` and `rendered`; this text has no final
  // line feed, while the command's JSON output ends with one.
  EXPECT_EQ(*git_result_json(escaped),
            "{\n  \"operation\": \"log\",\n  \"summary\": \"a\\\"b\",\n  \"details\": [],\n"
            "  \"rendered\": \"[log] a\\\"b\"\n}");
}

}  // namespace
}  // namespace vesk
