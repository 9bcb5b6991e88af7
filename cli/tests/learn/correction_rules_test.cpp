#include <gtest/gtest.h>

#include <string>

#include "cmd/learn/correction_rules.hpp"

namespace vesk {
namespace {

TEST(CommandKey, TakesTheFirstThreeWordsSplitAtAnyWhiteSpace) {
  EXPECT_EQ(command_key("  cargo\u3000test \t --lib  foo"), "cargo test --lib");
  EXPECT_EQ(command_key("ls"), "ls");
  EXPECT_EQ(command_key(" \n "), "");
}

TEST(LevenshteinBounded, CountsEditsOfUnicodeScalarValues) {
  struct Case {
    std::string a, b;
    std::size_t distance;
  };
  const Case cases[] = {
      {"kitten", "sitting", 3},
      {"", "abc", 3},
      {"carog", "cargo", 2},
      {"café", "cafe", 1},
      {"日本語", "日本", 1},
      {"\xff", "\xfe", 1},  // a byte that is not UTF-8 is one character of its own
      {std::string(500, 'a'), std::string(500, 'b'), 500},
      {std::string(20, 'a'), std::string(31, 'a'), 11},
      {std::string(501, 'a'), std::string(501, 'a'), 11},  // past 500 characters: "far apart"
      {std::string(501, 'a'), std::string(480, 'a'), 21},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(levenshtein_bounded(c.a, c.b), c.distance) << c.a.size() << " " << c.b.size();
  }
}

TEST(LevenshteinBounded, LooksAtNoMoreThanTheFirstCharactersOfHugeTexts) {
  std::string huge(4 << 20, 'x');
  EXPECT_EQ(levenshtein_bounded(huge, huge), 11u);
  EXPECT_EQ(levenshtein_bounded(huge, "x"), 500u);
}

TEST(IsErrorOutput, ReadsTheCommonErrorShapes) {
  struct Case {
    std::string text;
    bool error;
  };
  const Case cases[] = {
      {"error: could not compile", true},
      {"Error[E0425]: cannot find", true},
      {"FATAL: not a git repository", true},
      {"error", false},
      {"warning\nerror: x", true},
      {"src/a.c:3: error: expected ';'", true},
      {"bash: foo: command not found", true},
      {"cat: x: No such file or directory", true},
      {"open: Permission denied", true},
      {"test result: ok. 3 passed; 0 failed", false},
      {"Tests: 10 failed, 2 passed", true},  // "10 failed" is not "0 failed"
      {"Build failed", true},
      {"Exit code 1\nboom", true},
      {"Exit code: 0\nWall time: 0.1 seconds\nOutput:\nok", false},  // a successful Codex result
      {"Exit code: 00", false},
      {"Exit code: 2", true},
      {"Exit code", true},
      {"exit code 1", false},
      {"all good", false},
      // Gemini CLI's shell result fields
      {"Command: ls\nDirectory: (root)\nOutput: a\nError: (none)\nExit Code: 0", false},
      {"Command: ls\nDirectory: (root)\nOutput: (empty)\nError: spawn failed\nExit Code: 1", true},
      {std::string(1024, 'a') + "error: late", false},  // past the first 1024 bytes
      {std::string(1023, 'a') + "\xc3\xa9" + "failed", false},  // the cut ends on a character
  };
  for (const Case& c : cases) EXPECT_EQ(is_error_output(c.text), c.error) << c.text.substr(0, 60);
}

TEST(IsDeniedOutput, FindsTheUsersRefusalInTheFirst512Bytes) {
  EXPECT_TRUE(is_denied_output("Permission was denied by user"));
  EXPECT_TRUE(is_denied_output("The tool use has been DENIED"));
  EXPECT_TRUE(is_denied_output("Aborted by user"));
  // Claude Code's refusal and interruption texts.
  EXPECT_TRUE(is_denied_output(
      "The user doesn't want to proceed with this tool use. The tool use was rejected (eg. if it was a file "
      "edit, the new_string was NOT written to the file). STOP what you are doing and wait for the user."));
  EXPECT_TRUE(is_denied_output("[Request interrupted by user for tool use]"));
  EXPECT_TRUE(is_denied_output("exec command rejected by user"));
  EXPECT_FALSE(is_denied_output("Permission denied"));
  EXPECT_FALSE(is_denied_output(std::string(512, ' ') + "user rejected"));
}

TEST(ClassifyCorrection, NamesTheKindOfMistake) {
  struct Case {
    std::string failed, fixed;
    std::optional<PatternType> kind;
  };
  const Case cases[] = {
      {"cargo tset", "cargo test", PatternType::FlagTypo},
      {"npm tset", "npm test", PatternType::FlagTypo},
      {"ls -z", "ls -a", PatternType::WrongFlag},
      {"cargo test foo", "cargo test -- foo", PatternType::MissingSeparator},
      {"git commit", "git commit -m x", PatternType::MissingArg},
      {"gti status", "git status", PatternType::FlagTypo},
      {"carog build", "cargo build", PatternType::FlagTypo},  // the fix search refuses it earlier
      {"make", "cmake", PatternType::FlagTypo},
      {"python x.py", "node x.js", std::nullopt},
      {"ls  -a", "ls -a", std::nullopt},  // the same words
      {"", "ls", std::nullopt},
      {"cargo tset --lib a", "cargo test --lib a", PatternType::FlagTypo},
      {"cargo build --release", "cargo build", PatternType::WrongFlag},  // a refused flag dropped
      {"ls -a -l", "ls -a", PatternType::WrongFlag},
      {"git log --oneline -n 5", "git log --format=%h -n 5", PatternType::WrongFlag},
      {"git push origin main", "git push --set-upstream origin main", PatternType::MissingArg},
      // Another command that happened to succeed next is no correction of the failed one.
      {"npx eslint lib", "npm test", std::nullopt},
      {"npx prettier --check lib", "npm ls", std::nullopt},
      {"npm run build", "npx tsc --build", std::nullopt},
      {"npm run lint", "npm run test", std::nullopt},
      {"npm test", "npm run test", std::nullopt},  // another subcommand
      {"cargo test a b", "cargo test c d", std::nullopt},  // different arguments, not typos
      {"git push --force origin main", "git push origin main", PatternType::WrongFlag},
      {"npm install lodash", "npm run build --workspace=apps/web", std::nullopt},
      {"npm install lodash --save", "npm install lodash@4.17.21 --save-exact", std::nullopt},
      {"cargo build --release x", "cargo build", std::nullopt},  // a dropped word that is no flag
      // A mistyped word and an added flag at once: still the same command, corrected.
      {"curl -v https://x.io/user/repo", "curl -v https://x.io/user/repos -o r.json", PatternType::MissingArg},
      {"git comit -m x", "git commit -m x", PatternType::FlagTypo},
      {"npx eslint --fix src", "npx eslint --fix src --quiet", PatternType::MissingArg},  // kept, not added
      // Whether a fix may be taught is another question (fix_safety_test).
      {"git push origin main", "git push --force origin main", PatternType::MissingArg},
      {"grep x f.txt", "grep -i x f.txt", PatternType::MissingArg},
      {"grep x f.txt", "grep -w x f.txt", PatternType::MissingArg},
      {"cp a b", "cp -i a b", PatternType::MissingArg},
      {"sed -e 's/a/b/' f", "sed -E -e 's/a/b/' f", PatternType::MissingArg},
      {"git commit -m x", "git commit -m x --signoff", PatternType::MissingArg},
      {"curl https://h/", "curl -w '%{http_code}' https://h/", PatternType::MissingArg},
      {"docker logs web", "docker logs -f web", PatternType::MissingArg},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_correction(c.failed, c.fixed), c.kind) << c.failed << " -> " << c.fixed;
  }
}

}  // namespace
}  // namespace vesk
