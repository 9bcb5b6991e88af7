/*
 * Tests the dispatcher's set of subcommand words and its three-line error for an unknown word. It
 * also covers the removal of vesk's own "--json" and "--show-stats" from a word list and the
 * escaping and cutting of words before they are shown.
 */
#include "cmd/dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using Words = std::vector<std::string>;

TEST(Dispatcher, KnowsExactlyTheFifteenWords) {
  for (std::string_view word : SUBCOMMAND_NAMES) EXPECT_TRUE(is_known_subcommand(word)) << word;
  EXPECT_TRUE(is_known_subcommand("help"));
  // Matching is exact: no change of case, no trimming and no prefix, and a trailing line feed
  // fails too.
  for (std::string_view word : {"Git", "git ", " git", "gi", "gits", "", "Help", "GIT", "git\n"}) {
    EXPECT_FALSE(is_known_subcommand(word)) << '"' << word << '"';
  }
}

TEST(Dispatcher, UnknownWordIsAThreeLineErrorWithTheWordAsGiven) {
  // The unknown word is printed as given, its tab unescaped, unlike what sanitize_for_display
  // does.
  auto result = dispatch_subcommand("Git\tx", {"status"}, GlobalOptions{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().chain_text(),
            "Unknown subcommand: 'Git\tx'\n"
            "Available subcommands: agents, build, completions, discover, file, git, infra, "
            "init, learn, lint, log, pkg, rewrite, stats, test\n"
            "Run 'vesk --help' for usage information");
}

TEST(Dispatcher, KnownWordReachesItsHandler) {
  // Every word has one route (checked at compile time); completions is the one built here.
  ::testing::internal::CaptureStderr();
  // With no shell named, the completions handler writes its error to standard error. It returns
  // status 2 as a value rather than an Error, so the stream is captured to read it.
  auto result = dispatch_subcommand("completions", {}, GlobalOptions{});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 2);
  EXPECT_TRUE(err.starts_with("Error: missing required argument: <SHELL>")) << err;
}

TEST(Dispatcher, ExtractFlagRemovesOnlyExactMatches) {
  struct Case {
    Words input;
    Words kept;
    bool found;
  };
  // Every exact "--json" before a "--" is removed and found is set. The "--" itself is kept, and
  // nothing after it is removed.
  const std::vector<Case> json_cases = {
      {{"--json", "a", "--json"}, {"a"}, true},
      {{"--json=", "1", "b"}, {"--json=", "1", "b"}, false},
      {{}, {}, false},
      {{"--JSON", "-json", "--json=true", "x"}, {"--JSON", "-json", "--json=true", "x"}, false},
      {{"b", "--json", "a"}, {"b", "a"}, true},
      // After "--" it is the tool's operand.
      {{"--json", "--", "--json"}, {"--", "--json"}, true},
      {{"a", "--", "--json"}, {"a", "--", "--json"}, false},
  };
  for (const Case& c : json_cases) {
    const Words before = c.input;
    auto [kept, found] = extract_json_flag(c.input);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(found, c.found);
    // The input list is left unchanged; the kept words come back as a new list.
    EXPECT_EQ(c.input, before);
  }
  // Duplicates are all removed, and a joined "=1" form is not a match.
  const std::vector<Case> stats_cases = {
      {{"x", "--show-stats"}, {"x"}, true},
      {{"--show-stats=1", "--json"}, {"--show-stats=1", "--json"}, false},
      {{"--show-stats", "--show-stats"}, {}, true},
      {{"--", "--show-stats"}, {"--", "--show-stats"}, false},
  };
  for (const Case& c : stats_cases) {
    auto [kept, found] = extract_show_stats_flag(c.input);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(found, c.found);
  }
}

TEST(Dispatcher, SanitizeForDisplay) {
  const std::string letters70(70, 'q');
  const std::string word64 = std::string(63, 'a') + "\xC3\xA9";  // 64 characters, 65 bytes
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"rg", "rg"},
      {letters70, std::string(64, 'q') + "..."},
      // Letters are kept as typed; what a terminal would act on is escaped.
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"b\xC3\xA4sh", "b\xC3\xA4sh"},
      {"a\tb", "a\\tb"},
      {"~", "~"},
      {"", ""},
      {" x\x7F\n", " x\\x7f\\n"},
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"\xE2\x80\x94", "\xE2\x80\x94"},   // em dash
      {"a\xE2\x80\xAE" "b", "a\\u{202e}b"},  // a bidirectional override
      {word64, word64},                   // 64 characters: nothing cut
      {word64 + "\xC3\xA9\xC3\xA9zz", word64 + "..."},
      // Bytes that are not UTF-8 are escaped one by one.
      {"a\xFF\xC3(", "a\\xff\\xc3("},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // an encoded surrogate is three stray bytes
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_for_display(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vesk
