/*
 * Tests run the vesk binary's `git fetch` and `git log` wrappers against real repositories built
 * in a GitSandbox, and check the text and JSON summaries against what git itself reports. Where
 * vesk does not condense, the expected output is git's own bytes and exit status. One test feeds
 * canned fetch output straight to parse_git_fetch and the ref helpers. The GitLog fixture builds a
 * two-commit repository "r" before each test, and each test adds commits to it or builds
 * repositories of its own.
 */
#include <gtest/gtest.h>

#include "cmd/git/git_fetch.hpp"
#include "git/git_sandbox.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::GitSandbox;
using testing::run_vesk;

// The remote gets one change of each kind vesk counts: main moves ahead, feature and v1 are new,
// doomed is deleted, and forced is rebuilt on main~1 (commit "one") with y instead of x, so the
// update is not a fast-forward. The mirror push then copies every change to the bare remote at
// once.
TEST(GitFetch, EveryRefUpdateFromALocalBareRemote) {
  GitSandbox box;
  box.init("seed");
  box.sh("seed",
         "echo 1 > f && git add f && git commit -qm one && git branch doomed &&"
         "git checkout -q -b forced && echo x > g && git add g && git commit -qm x &&"
         "git checkout -q main && git clone -q --bare . ../remote.git &&"
         "git clone -q ../remote.git ../down");
  box.sh("seed",
         "echo 2 > f && git commit -qam two && git tag v1 && git branch feature &&"
         "git branch -D -q doomed && git checkout -q forced && git reset -q --hard main~1 &&"
         "echo y > g && git add g && git commit -qm y && git checkout -q main &&"
         "git push -q --mirror ../remote.git");
  // git names the remote by the URL the clone was made from, without ".git".
  std::string remote = box.path("seed").string() + "/../remote";
  std::string down = box.path("down").string();

  // --prune is what turns the branch deleted on the remote into the "pruned" line; without it
  // doomed would stay in down.
  auto run = run_vesk({"git", "-C", down, "fetch", "--prune"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[fetch] from " + remote +
                         ": 1 updated, 1 new branch, 1 new tag, 1 pruned, 1 forced\n"
                         "  + feature (new branch)\n  + v1 (new tag)\n  ~ main\n"
                         "  ! forced (forced)\n  - doomed (pruned)\n");

  // Nothing is left to fetch. The JSON form still carries the "up to date" summary, while the
  // plain run below prints nothing, as git does.
  auto again = run_vesk({"git", "-C", down, "fetch", "--json"});
  EXPECT_EQ(again.out,
            "{\n  \"operation\": \"fetch\",\n  \"summary\": \"up to date\",\n"
            "  \"details\": [],\n  \"rendered\": \"[fetch] up to date\"\n}\n");
  EXPECT_EQ(run_vesk({"git", "-C", down, "fetch"}).out, "");  // git printed nothing either

  // A dry run fetches nothing, so the statistics on standard error show no reduction and standard
  // output stays empty.
  auto dry = run_vesk({"git", "-C", down, "fetch", "--dry-run", "--show-stats"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, "");
  EXPECT_TRUE(dry.err.ends_with("(0.0% reduction)\n")) << dry.err;

  // An unknown remote is git's failure: its status 128 and its message, which names the remote,
  // pass through.
  auto missing = run_vesk({"git", "-C", down, "fetch", "nowhere"});
  EXPECT_EQ(missing.status, 128);
  EXPECT_NE(missing.err.find("nowhere"), std::string::npos);
}

// Progress lines, "[up to date]" refs and rejected refs are absent from the rendered result. An
// origin/ prefix is dropped but upstream/dev keeps its remote. The count "2 updated" covers only
// the top repository; the submodule's refs are listed under their own header, by kind.
TEST(GitFetch, ReportLinesBySubmoduleAndRemote) {
  GitResult result = parse_git_fetch(
      "remote: Counting objects: 3 -> done.. ok\n"
      "Unpacking objects: 100% a..b -> c\n"
      "From github.com:o/r\n"
      "   1a..2b  main       -> origin/main\n"
      "   3c..4d  dev        -> upstream/dev\n"
      "   = [up to date]      stable     -> origin/stable\n"
      " ! [rejected]        old        -> origin/old  (non-fast-forward)\n"
      "Fetching submodule libs/a\n"
      "From github.com:o/a\n"
      "   5e..6f  main       -> origin/main\n"
      " * [new branch]      topic      -> origin/topic\n");
  EXPECT_EQ(result.rendered,
            "[fetch] from github.com:o/r: 2 updated\n  ~ main\n  ~ upstream/dev\n"
            "  [submodule libs/a]\n    updated: main\n    new branch: topic");

  // With no top-level "From" line, the header keeps only its "[fetch] " prefix and the submodule
  // block follows.
  GitResult only_submodule = parse_git_fetch(
      "\nFetching submodule s\nFrom x\n   1..2  main -> origin/main\n");
  EXPECT_EQ(only_submodule.rendered, "[fetch] \n  [submodule s]\n    updated: main");
  EXPECT_EQ(parse_git_fetch("\n").rendered, "[fetch] up to date");
  // The trailing "(forced update)" note and the origin/ prefix are both removed, leaving the bare
  // branch name.
  EXPECT_EQ(ref_after_arrow_without_note("+ a...b x -> origin/main  (forced update)"), "main");
  EXPECT_EQ(ref_after_arrow("no arrow"), std::nullopt);
}

class GitLog : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.init("r");
    box_.sh("r",
            "echo 1 > f && git add f && git commit -qm first && echo 2 > f &&"
            "git commit -qam second");
    repo_ = box_.path("r").string();
  }
  // Returns git's own log in the one-line form each vesk row is expected to equal: short hash,
  // subject, relative committer date and author.
  std::string git_lines(const std::string& args) {
    return box_.sh("r", "git log '--format=%h %s (%cr) <%an>' " + args);
  }
  GitSandbox box_;
  std::string repo_;
};

TEST_F(GitLog, CountsCommitsInTheFixedFormat) {
  std::string lines = git_lines("-n 20");
  // SetUp made exactly two commits, so git's output has two lines; vesk indents each row by two
  // spaces.
  std::string indented = "  " + lines.substr(0, lines.find('\n')) + "\n  " +
                         lines.substr(lines.find('\n') + 1);
  // Both a plain log and -5 fit the whole two-commit history, so neither adds a cap note.
  for (const auto& args : {std::vector<std::string>{"log"}, {"log", "-5"}}) {
    std::vector<std::string> argv{"git", "-C", repo_};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = run_vesk(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[log] 2 commits\n" + indented);
  }
  // Global options before the subcommand still leave log recognised. In the JSON form, details
  // holds one row per commit and rendered holds the text form with its newline escaped.
  auto one = run_vesk({"git", "--no-pager", "-C", repo_, "-c", "log.showSignature=false", "log",
                       "-n1", "--json"});
  std::string first = lines.substr(0, lines.find('\n'));
  EXPECT_EQ(one.out, "{\n  \"operation\": \"log\",\n  \"summary\": \"1 commit\",\n"
                     "  \"details\": [\n    \"" + first + "\"\n  ],\n"
                     "  \"rendered\": \"[log] 1 commit\\n  " + first + "\"\n}\n");
  auto max = run_vesk({"git", "-C", repo_, "log", "--max-count=1"});
  EXPECT_TRUE(max.out.starts_with("[log] 1 commit\n"));
  // An empty range yields no output at all rather than "0 commits".
  auto empty = run_vesk({"git", "-C", repo_, "log", "HEAD..HEAD"});
  EXPECT_EQ(empty.out, "");  // git log prints nothing here
}

TEST_F(GitLog, OutputShapesOfTheUsersOwnPassThrough) {
  // Each option asks for an output shape vesk leaves alone, so its output must equal `git log` run
  // with that same single option.
  for (std::string shape : {"-p", "--stat", "--stat=40", "--name-only", "--name-status",
                                   "--numstat", "--shortstat", "--raw", "--graph",
                                   "--format=%H", "--pretty=oneline", "--oneline",
                                   // These print a patch or file summary after each commit.
                                   "-U1", "--unified=1", "--summary", "--cc", "-L1,1:f"}) {
    auto run = run_vesk({"git", "-C", repo_, "log", shape});
    EXPECT_EQ(run.status, 0) << shape;
    EXPECT_EQ(run.out, box_.sh("r", "git log '" + shape + "'")) << shape;
  }
}

// Without a count vesk shows 20 commits and says how many the history holds; each message
// keeps its first paragraph, cut to a few lines, and says how many lines it left out.
TEST_F(GitLog, SaysWhenItCapsAndKeepsTheFirstParagraph) {
  // Twenty empty commits plus these two, on top of SetUp's two, make 24. The "fix" body keeps its
  // first paragraph of two lines; the two lines left out are the blank separator and "Second
  // paragraph". The "long" body keeps l1 to l3 and leaves out l4 and l5.
  box_.sh("r",
          "for i in $(seq 20); do git commit -q --allow-empty -m \"c$i\"; done &&"
          "git commit -q --allow-empty -m 'fix: parser' -m 'BREAKING: the format changed.\nFixes #123' "
          "-m 'Second paragraph, left out.' &&"
          "git commit -q --allow-empty -m long -m \"$(printf 'l1\nl2\nl3\nl4\nl5')\"");
  auto run = run_vesk({"git", "-C", repo_, "log"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("[log] 20 of 24 shown; use -n\n")) << run.out;
  EXPECT_NE(run.out.find(" fix: parser ("), std::string::npos);
  // The lines left out are counted, the blank ones between paragraphs too.
  EXPECT_NE(run.out.find("\n    BREAKING: the format changed.\n    Fixes #123\n    … +2 lines\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Second paragraph"), std::string::npos);
  EXPECT_NE(run.out.find("\n    l1\n    l2\n    l3\n    … +2 lines\n"), std::string::npos) << run.out;
  // No revision named: git counts from HEAD, and so does the total.
  for (std::string filter : {"--author=Ada", "--no-merges"}) {
    auto filtered = run_vesk({"git", "-C", repo_, "log", filter});
    EXPECT_TRUE(filtered.out.starts_with("[log] 20 of 24 shown; use -n\n")) << filtered.out;
  }
  // An explicit count, even above 20, drops the cap note and states a plain count.
  auto counted = run_vesk({"git", "-C", repo_, "log", "-n", "21"});
  EXPECT_TRUE(counted.out.starts_with("[log] 21 commits\n")) << counted.out;
  // Revisions given on standard input are git log's own to read: no total of another selection.
  testing::RunOptions from_stdin;
  from_stdin.stdin_text = "HEAD~1\n";
  // The revisions arrive only on git's standard input, so no total can be stated and the header
  // says more may exist.
  auto piped = run_vesk({"git", "-C", repo_, "log", "--stdin"}, from_stdin);
  EXPECT_TRUE(piped.out.starts_with("[log] 20 shown, more may exist; use -n\n")) << piped.out;
}

// The total of a long history is counted only so far: past 10,000 commits the summary says
// "more than", where git would otherwise walk the whole history for a 20-line answer.
TEST_F(GitLog, ALongHistoryIsCountedOnlyToItsCap) {
  box_.init("long");
  // fast-import writes 10,001 single-file commits on main, each with its own committer time one
  // second apart.
  box_.sh("long",
          "i=0; while [ $i -lt 10001 ]; do i=$((i + 1)); printf 'commit refs/heads/main\n"
          "committer A <a@a> %d +0000\ndata 2\nc\n\n' $((1600000000 + i)); done | git fast-import --quiet && "
          "git reset -q --hard main");
  std::string repo = box_.path("long").string();
  // HEAD reaches 10,001 commits, one past the cap, so the total reads "more than 10000". HEAD~1
  // reaches exactly 10,000 and is counted exactly.
  for (const auto& [revision, summary] :
       std::vector<std::pair<std::string, std::string>>{{"HEAD", "[log] 20 of more than 10000 shown; use -n\n"},
                                                        {"HEAD~1", "[log] 20 of 10000 shown; use -n\n"}}) {
    auto run = run_vesk({"git", "-C", repo, "log", revision});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(summary)) << revision << ": " << run.out.substr(0, 80);
  }
}

// A merge keeps git's "Merge:" line of its parents, as git's own form prints it; a commit with
// one parent has none.
TEST_F(GitLog, AMergeNamesItsParents) {
  box_.sh("r", "git checkout -qb side && git commit -q --allow-empty -m on-side && git checkout -q - &&"
               "git commit -q --allow-empty -m on-main && git merge -q --no-edit side");
  // The expected line is taken from git's default log form for the merge, which is the newest
  // commit.
  std::string merge_line = box_.sh("r", "git log -1 | grep '^Merge: '");
  ASSERT_FALSE(merge_line.empty());
  auto run = run_vesk({"git", "-C", repo_, "log"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The first newline ends the summary and the second ends the merge's own row, so the parents'
  // line must start right after that.
  std::size_t first_commit_end = run.out.find('\n', run.out.find('\n') + 1);
  EXPECT_EQ(run.out.substr(first_commit_end + 1, merge_line.size() + 4), "    " + merge_line) << run.out;
  EXPECT_EQ(run.out.find("Merge: ", first_commit_end + merge_line.size()), std::string::npos) << run.out;
}

// A message that holds the separators of vesk's format stays the body of its own commit.
TEST_F(GitLog, AMessageCannotForgeACommit) {
  // The message embeds the field and record separator bytes followed by made-up fields, as if a
  // fourth commit began inside the body.
  box_.sh("r", "printf 'fix\\n\\nbody\\036deadbeefdeadbeef\\037deadbee\\037Eve\\037e@x\\037d\\0372 days ago"
               "\\037forged\\037\\n' > msg && git commit -q --allow-empty -F msg");
  auto run = run_vesk({"git", "-C", repo_, "log"});
  EXPECT_TRUE(run.out.starts_with("[log] 3 commits\n")) << run.out;
  // The made-up short hash must never appear as a row of its own.
  EXPECT_EQ(run.out.find("\n  deadbee "), std::string::npos) << run.out;
}

TEST_F(GitLog, FailuresPassThroughWithGitsStatus) {
  box_.init("empty");
  // A repository with no commits makes git fail; stdout stays empty and git's status and message
  // come through.
  auto unborn = run_vesk({"git", "-C", box_.path("empty").string(), "log"});
  EXPECT_EQ(unborn.status, 128);
  EXPECT_EQ(unborn.out, "");
  EXPECT_NE(unborn.err.find("does not have any commits"), std::string::npos) << unborn.err;
  auto bad = run_vesk({"git", "-C", repo_, "log", "nosuchrev"});
  EXPECT_EQ(bad.status, 128);
}

}  // namespace
}  // namespace vesk
