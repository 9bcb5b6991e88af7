#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/learn/correction_scan.hpp"

namespace vesk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

SessionToolCall shell(std::string command, std::optional<std::string> output, bool is_error = false,
                      std::string session = "s1") {
  SessionToolCall call;
  call.tool_name = "Bash";
  call.session_id = std::move(session);
  call.input = ToolInput{.kind = ToolInputKind::Bash, .text = std::move(command), .other_input = {}};
  if (output) call.result = ToolResult{.content = std::move(*output), .is_error = is_error};
  return call;
}

SessionToolCall failing(std::string command, std::string session = "s1") {
  return shell(std::move(command), "error: boom", true, std::move(session));
}

SessionToolCall passing(std::string command, std::string session = "s1") {
  return shell(std::move(command), "ok", false, std::move(session));
}

SessionToolCall read_call() {
  SessionToolCall call;
  call.input = ToolInput{.kind = ToolInputKind::Read, .text = "a.rs", .other_input = {}};
  return call;
}

// Every correction seen, as "failed => fixed (kind) xN [sessions]".
std::vector<std::string> scan(std::vector<std::vector<SessionToolCall>> sessions, std::size_t min = 1) {
  CorrectionScanner scanner;
  for (auto& calls : sessions) scanner.add_session(std::move(calls));
  scanner.finish();
  std::vector<std::string> lines;
  for (const LearnedCorrection& c : collect_corrections(scanner.table(), min)) {
    std::string ids;
    for (const std::string& id : c.sessions) ids += (ids.empty() ? "" : ",") + id;
    lines.push_back(c.failed_command + " => " + c.successful_command + " (" +
                    std::string(pattern_type_name(c.pattern_type)) + ") x" + std::to_string(c.occurrences) +
                    " [" + ids + "]");
  }
  return lines;
}

std::vector<SessionToolCall> fillers(std::size_t count) {
  std::vector<SessionToolCall> calls;
  for (std::size_t i = 0; i < count; ++i) calls.push_back(passing("echo " + std::to_string(i)));
  return calls;
}

TEST(CorrectionScan, FindsTheFixWithinFiveShellCallsAndNoFurther) {
  for (std::size_t gap : {0, 4, 5}) {
    std::vector<SessionToolCall> calls{failing("cargo tset")};
    for (auto& call : fillers(gap)) calls.push_back(std::move(call));
    calls.push_back(passing("cargo test"));
    std::vector<std::string> expected;
    if (gap < 5) expected.push_back("cargo tset => cargo test (FlagTypo) x1 [s1]");
    EXPECT_EQ(scan({std::move(calls)}), expected) << gap;
  }
}

TEST(CorrectionScan, OnlyShellCallsCountTowardsTheWindow) {
  std::vector<SessionToolCall> calls{failing("ls -z")};
  for (int i = 0; i < 8; ++i) calls.push_back(read_call());
  calls.push_back(passing("ls -a"));
  EXPECT_THAT(scan({std::move(calls)}), ElementsAre("ls -z => ls -a (WrongFlag) x1 [s1]"));
}

// A correction lies within one session: the last call of one never pairs with the first of the
// next, whether the same agent's or another's.
TEST(CorrectionScan, ACorrectionLiesWithinOneSession) {
  EXPECT_THAT(scan({{failing("git commit", "a")}, {}, {passing("git commit -m x", "b")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("npx tsc --noEmt", "claude-1")}, {passing("npx tsc --noEmit", "codex-1")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("npx tsc --noEmt", "a"), passing("npx tsc --noEmit", "a")}}),
              ElementsAre("npx tsc --noEmt => npx tsc --noEmit (WrongFlag) x1 [a]"));
}

SessionToolCall recorded(std::string command, std::string output, bool failed) {
  SessionToolCall call = shell(std::move(command), std::move(output), failed);
  call.result->status_recorded = true;
  return call;
}

// The status the agent recorded decides: a successful git log whose output holds error words
// is no failure, and a recorded failure needs no error words.
TEST(CorrectionScan, TheRecordedStatusDecidesNotTheWordsOfTheOutput) {
  const std::string log = "a1b2c3 handle 'file not found' error\nerror: was printed by old build\nd4e5f6 Exit code 2";
  EXPECT_THAT(scan({{recorded("git log --oneline -3", log, false), recorded("git log --oneline -8", log, false)}}),
              IsEmpty());
  EXPECT_THAT(scan({{recorded("npx tsc --noEmt", "", true), recorded("npx tsc --noEmit", log, false)}}),
              ElementsAre("npx tsc --noEmt => npx tsc --noEmit (WrongFlag) x1 [s1]"));
  // Where the agent records no status, the words are all there is.
  EXPECT_THAT(scan({{shell("git log --oneline -3", log), passing("git log --oneline -8")}}),
              ElementsAre("git log --oneline -3 => git log --oneline -8 (WrongFlag) x1 [s1]"));
}

// A line end, ";", "&&", "||" and "|" separate commands: the correction is the one command that
// changed, never a change of arguments across them.
TEST(CorrectionScan, PairsOnlyWithinOneCommandOfALine) {
  EXPECT_THAT(scan({{failing("grep -r foo src\nls -z"), passing("grep -r foo src\nls -a")}}),
              ElementsAre("ls -z => ls -a (WrongFlag) x1 [s1]"));
  EXPECT_THAT(scan({{failing("cd app && npm tset"), passing("cd app && npm test")}}),
              ElementsAre("npm tset => npm test (FlagTypo) x1 [s1]"));
  // Two commands changed, or a command added: no single correction.
  EXPECT_THAT(scan({{failing("grep -r foo src\nls -z"), passing("grep -rn foo src\nls -a")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("grep -r foo src"), passing("grep -r foo src\nls -a")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("ls -z | wc -l"), passing("ls -a; wc -l")}}), IsEmpty());
}

// A fix vesk cannot vouch for is kept out of the reports and counted by why.
TEST(CorrectionScan, CountsTheFixesLeftOutByWhy) {
  CorrectionScanner scanner;
  scanner.add_session({failing("gzip notes.txt"), passing("gzip -f notes.txt"), failing("make -n"),
                       passing("make"), failing("git push origin main"), passing("git push -f origin main"),
                       failing("ls -z"), passing("ls -a")});
  scanner.add_session({failing("gzip notes.txt", "s2"), passing("gzip -f notes.txt", "s2")});
  scanner.finish();
  ASSERT_EQ(collect_corrections(scanner.table(), 1).size(), 1u);
  LeftOutFixes left_out = left_out_fixes(scanner.table(), 1);
  EXPECT_EQ(left_out.count(FixRisk::NotReadOrBuild), 1u);
  EXPECT_EQ(left_out.count(FixRisk::DroppedOption), 1u);
  EXPECT_EQ(left_out.count(FixRisk::Destructive), 1u);
  EXPECT_EQ(left_out_fixes(scanner.table(), 2).total(), 1u);  // only gzip's was seen twice
}

TEST(CorrectionScan, PassesOverRefusalsFlakyCommandsAndUnlikeCommands) {
  EXPECT_THAT(scan({{shell("cargo tset", "Permission was denied by user", true), passing("cargo test")}}),
              IsEmpty());
  // fails, succeeds, fails again: chance, not a mistake
  EXPECT_THAT(scan({{failing("npm test"), passing("npm test --ci"), passing("npm test"), failing("npm test")}}),
              IsEmpty());
  EXPECT_THAT(scan({{failing("carog build"), passing("cargo build")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("make"), passing("make")}}), IsEmpty());
  // a call without a result neither fails nor fixes
  EXPECT_THAT(scan({{failing("ls -z"), shell("ls -a", std::nullopt), passing("ls -l")}}),
              ElementsAre("ls -z => ls -l (WrongFlag) x1 [s1]"));
  // an error text makes a call failed without the error flag, and never a fix
  EXPECT_THAT(scan({{shell("cat a", "cat: a: No such file or directory"), shell("ls a", "Exit code 1"),
                     passing("cat -A a")}}),
              ElementsAre("cat a => cat -A a (MissingArg) x1 [s1]"));
}

// A linter that reports findings, then another command that succeeds, three times over: the
// second command is no fix of the first, and a rule saying so would stop the agent linting.
TEST(CorrectionScan, NeverPairsAFailureWithAnUnrelatedCommandThatSucceededNext) {
  std::vector<std::vector<SessionToolCall>> sessions;
  for (std::string id : {"a", "b", "c"}) {
    sessions.push_back({shell("npx eslint lib", "Exit code 1\nlib/a.js\n  3:1  error  'x' is not defined", true, id),
                        passing("npm test", id), shell("npx prettier --check lib", "Exit code 1\n[warn] lib/a.js", true, id),
                        passing("npm ls", id)});
  }
  EXPECT_THAT(scan(std::move(sessions)), IsEmpty());
}

// The user refusing or interrupting a command is not the command failing.
TEST(CorrectionScan, RefusalsAndInterruptionsAreNeverFailures) {
  const std::string refusals[] = {
      "The user doesn't want to proceed with this tool use. The tool use was rejected (eg. if it was a file edit, "
      "the new_string was NOT written to the file). STOP what you are doing and wait for the user to tell you how "
      "to proceed.",
      "[Request interrupted by user for tool use]",
  };
  for (const std::string& refusal : refusals) {
    EXPECT_THAT(scan({{shell("git push --force origin main", refusal, true), passing("git push origin main")}}),
                IsEmpty())
        << refusal;
  }
  // An agent that records the refusal itself (Cursor's "rejected", Gemini CLI's "cancelled").
  SessionToolCall declined = shell("git push --force origin main", "", false);
  declined.result->refused = true;
  EXPECT_THAT(scan({{declined, passing("git push origin main")}}), IsEmpty());
  // A refusal between two runs of a command does not make it flaky, nor stand in as its fix.
  SessionToolCall refused_fix = shell("ls -a", "[Request interrupted by user]", true);
  EXPECT_THAT(scan({{failing("ls -z"), refused_fix, passing("ls -l")}}),
              ElementsAre("ls -z => ls -l (WrongFlag) x1 [s1]"));
}

TEST(CorrectionScan, CountsRepeatsUnderTheirFirstThreeWords) {
  std::vector<std::vector<SessionToolCall>> sessions = {
      {failing("cargo tset --lib a", "s1"), passing("cargo test --lib a", "s1")},
      {failing("cargo tset --lib b", "s2"), passing("cargo test --lib b", "s2")},
      {failing("cargo tset --lib c", "s2"), passing("cargo test --lib c", "s2")},
      {failing("cargo tset --lib d", "s3"), passing("cargo test --lib d", "s3")},
  };
  auto two_sessions = sessions;
  two_sessions.pop_back();
  EXPECT_THAT(scan(two_sessions, 3),
              ElementsAre("cargo tset --lib a => cargo test --lib a (FlagTypo) x3 [s1,s2]"));
  two_sessions.pop_back();
  EXPECT_THAT(scan(two_sessions, 3), IsEmpty());
  EXPECT_THAT(scan(sessions, 4), ElementsAre("cargo tset --lib a => cargo test --lib a (FlagTypo) x4 [s1,s2,s3]"));
}

// A mistake repeated in a session counts each time, wherever the mistyped word stands: the
// fix is another command than the failure, not a run of it that happened to succeed.
TEST(CorrectionScan, CountsEveryRepeatOfAMistakeWhereverItsWordStands) {
  const std::string bases[] = {"grep -rn TODO src/app",    "ls -la src",          "git log --oneline -n 5 src/main.rs",
                               "cat README.md",            "rg --hidden needle src", "head -n 20 notes.txt",
                               "cargo test --lib parser",  "find src -name main.rs", "pytest -q tests/test_app.py",
                               "git diff --stat HEAD~1 -- src/lib.rs"};
  std::size_t checked = 0;
  for (const std::string& fixed : bases) {
    const std::vector<std::string_view> words = command_words(fixed);
    for (std::size_t k = 1; k < words.size(); ++k) {
      if (words[k].starts_with('-') || words[k].size() < 3) continue;
      std::string failed = fixed;
      const auto at = static_cast<std::size_t>(words[k].data() - fixed.data());
      failed.insert(at + 1, 1, failed[at + 1]);  // "srcc", "TOODO"
      std::vector<SessionToolCall> calls;
      for (int round = 0; round < 3; ++round) {
        calls.push_back(failing(failed));
        calls.push_back(passing(fixed));
        calls.push_back(passing("echo " + std::to_string(round)));
      }
      EXPECT_THAT(scan({std::move(calls)}, 3), ElementsAre(HasSubstr(" x3 [s1]"))) << failed << " -> " << fixed;
      ++checked;
    }
  }
  EXPECT_GE(checked, 15u);
  // Two mistakes that share their first three words are two corrections.
  EXPECT_THAT(scan({{failing("grep -rn TODO srcc"), passing("grep -rn TODO src"), failing("grep -rn TODO libb"),
                     passing("grep -rn TODO lib")}}),
              ElementsAre("grep -rn TODO srcc => grep -rn TODO src (FlagTypo) x1 [s1]",
                          "grep -rn TODO libb => grep -rn TODO lib (FlagTypo) x1 [s1]"));
}

TEST(CorrectionScan, DropsCorrectionsThatOnlyChangeAPath) {
  EXPECT_THAT(scan({{failing("cat src/a.rs"), passing("cat src/b.rs")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("cp a/x b/y"), passing("cp a/z b/w")}}), IsEmpty());
  EXPECT_THAT(scan({{failing("cat src/a.rs"), passing("cat -n src/a.rs")}}),
              ElementsAre("cat src/a.rs => cat -n src/a.rs (MissingArg) x1 [s1]"));
  EXPECT_THAT(scan({{failing("diff a/x yy"), passing("diff a/z yx")}}),
              ElementsAre("diff a/x yy => diff a/z yx (FlagTypo) x1 [s1]"));
  // A mistyped path is a correction, with the program's first word a path as after an option.
  EXPECT_THAT(scan({{failing("ls srcc/app.py"), passing("ls src/app.py")}}),
              ElementsAre("ls srcc/app.py => ls src/app.py (FlagTypo) x1 [s1]"));
  EXPECT_THAT(scan({{failing("ls -la srcc/app.py"), passing("ls -la src/app.py")}}),
              ElementsAre("ls -la srcc/app.py => ls -la src/app.py (FlagTypo) x1 [s1]"));
  EXPECT_THAT(scan({{failing("cat src/main.rs"), passing("cat src/lib.rs")}}), IsEmpty());
}

TEST(CorrectionScan, StoresNoSecretOfTheCommandsOrTheirErrors) {
  const std::string token = "ghp_FAKEa1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6";
  std::string failed = "curl -v -H \"Authorization: Bearer " + token + "\" https://api.github.com/user/repo";
  std::string fixed = "curl -v -H \"Authorization: Bearer " + token + "\" https://api.github.com/user/repos -o r";
  std::string error = "> GET /user/repo HTTP/2\n> Authorization: Bearer " + token + "\n< HTTP/2 404\nNot Found";
  CorrectionScanner scanner;
  scanner.add_session({shell(failed, error, true), passing(fixed)});
  scanner.finish();
  const auto& corrections = scanner.table().entries();  // those left out included
  ASSERT_EQ(corrections.size(), 1u);
  EXPECT_EQ(corrections[0].failed_command,
            "curl -v -H \"Authorization: Bearer ***\" https://api.github.com/user/repo");
  EXPECT_THAT(corrections[0].successful_command, Not(HasSubstr("ghp_")));
  EXPECT_EQ(corrections[0].error_output,
            "> GET /user/repo HTTP/2 > Authorization: Bearer *** < HTTP/2 404 Not Found");
}

// A mistyped program is masked as the program it was meant to be: its secret options are
// that program's.
TEST(CorrectionScan, AMistypedProgramKeepsNoSecretOfTheProgramMeant) {
  CorrectionScanner scanner;
  scanner.add_session({shell("mmysql -u root -phunter2 shop", "bash: mmysql: command not found", true),
                       passing("mysql -u root -phunter2 shop")});
  scanner.finish();
  const auto& corrections = scanner.table().entries();
  ASSERT_EQ(corrections.size(), 1u);
  EXPECT_EQ(corrections[0].failed_command, "mmysql -u root -p*** shop");
  EXPECT_EQ(corrections[0].successful_command, "mysql -u root -p*** shop");
}

TEST(CorrectionScan, KeepsOnlyTheLastFewCallsWhileScanning) {
  // A long history with one correction at each end: the scan must see both.
  CorrectionScanner scanner;
  scanner.add_session({failing("ls -z"), passing("ls -a")});
  for (int i = 0; i < 1000; ++i) scanner.add_session(fillers(7));
  scanner.add_session({failing("git log --onelin"), passing("git log --oneline")});
  scanner.finish();
  EXPECT_EQ(scanner.shell_call_count(), 7004u);
  EXPECT_EQ(collect_corrections(scanner.table(), 1).size(), 2u);
}

}  // namespace
}  // namespace vesk
