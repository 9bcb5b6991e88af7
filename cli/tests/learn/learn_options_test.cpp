/*
 * Checks how the learn command's arguments become LearnOptions against a fixed clock: the
 * defaults, a repeated option keeping its last value, how help is spotted, and the exact message
 * for each refused input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/learn/learn_options.hpp"

namespace vesk {
namespace {

const SessionTime NOW = SessionTime(std::chrono::seconds(1'700'000'000));

Result<LearnOptions> parse(std::vector<std::string> args) { return parse_learn_options(args, NOW); }

TEST(LearnOptions, DefaultsAndLaterOptionsWinning) {
  auto defaults = parse({});
  ASSERT_TRUE(defaults.has_value());
  // 604800 seconds is 7 × 24 × 3600, so with no --since the window is the last week.
  EXPECT_EQ(defaults->since, NOW - std::chrono::seconds(604800));
  EXPECT_EQ(defaults->agent, std::nullopt);
  EXPECT_EQ(defaults->min_occurrences, 3u);
  EXPECT_FALSE(defaults->json || defaults->generate || defaults->dry_run);

  // --since and --agent each appear twice and the later value wins: " 2h " is read with its spaces
  // ignored, and "+5" is accepted with its leading plus.
  auto options = parse({"--since", "1d", "--agent", "codex-cli", "--since", " 2h ", "--min-occurrences", "+5",
                        "--agent", "cursor", "--json", "--generate", "--dry-run"});
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->since, NOW - std::chrono::hours(2));
  EXPECT_EQ(options->agent, AgentKind::Cursor);
  EXPECT_EQ(options->min_occurrences, 5u);
  EXPECT_TRUE(options->json && options->generate && options->dry_run);
  // --since takes the next argument as its value even when it looks like a flag, so "--json" fails
  // in the duration parser rather than as a missing value.
  EXPECT_EQ(parse({"--since", "--json"}).error().message(), "invalid duration format: '--json' (expected Nd, Nh, or Nw)");
}

TEST(LearnOptions, HelpIsFoundAnywhere) {
  EXPECT_TRUE(learn_help_requested(std::vector<std::string>{"--json", "-h"}));
  EXPECT_TRUE(learn_help_requested(std::vector<std::string>{"bogus", "--help"}));
  // Only the exact tokens -h and --help count; a longer flag with the same prefix and an
  // upper-case -H do not.
  EXPECT_FALSE(learn_help_requested(std::vector<std::string>{"--helpful", "-H"}));
}

TEST(LearnOptions, RefusesWhatItCannotRead) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The "=" form is an unknown flag, "+0" fails the lower bound rather than the format, a count
  // with a leading space is refused though durations are trimmed, and the last case shows an error
  // after earlier valid options.
  const Case cases[] = {
      {{"foo"}, "unknown flag: 'foo' (see 'vesk learn --help')"},
      {{"--since=7d"}, "unknown flag: '--since=7d' (see 'vesk learn --help')"},
      {{"--dry-run"}, "--dry-run previews what --generate would write; use it with --generate"},
      {{"--min-occurrences", "0"}, "--min-occurrences must be at least 1"},
      {{"--min-occurrences", "+0"}, "--min-occurrences must be at least 1"},
      {{"--min-occurrences", "-1"}, "--min-occurrences must be a positive integer, got: '-1'"},
      {{"--min-occurrences", "x"}, "--min-occurrences must be a positive integer, got: 'x'"},
      {{"--min-occurrences", " 3"}, "--min-occurrences must be a positive integer, got: ' 3'"},
      {{"--min-occurrences", "99999999999999999999"},
       "--min-occurrences must be a positive integer, got: '99999999999999999999'"},
      {{"--min-occurrences"}, "--min-occurrences requires a value (e.g., 3)"},
      {{"--since"}, "--since requires a value (e.g., 7d, 24h, 1w)"},
      {{"--since", "7D"}, "invalid duration format: '7D' (expected Nd, Nh, or Nw)"},
      {{"--since", "-1d"}, "invalid number in duration: '-1d'"},
      {{"--agent"}, "--agent requires a value (e.g., claude-code)"},
      {{"--agent", "Claude"}, "unknown agent: 'Claude' (supported: claude-code, codex, gemini, copilot, cursor, opencode)"},
      {{"--json", "--min-occurrences", "2", "--agent", "cursor-cli"},
       "unknown agent: 'cursor-cli' (supported: claude-code, codex, gemini, copilot, cursor, opencode)"},
  };
  for (const Case& c : cases) {
    auto options = parse(c.args);
    // ASSERT stops the test before error() would be read on a success, and streams the expected
    // message to name the failing case.
    ASSERT_FALSE(options.has_value()) << c.error;
    EXPECT_EQ(options.error().message(), c.error);
  }
}

}  // namespace
}  // namespace vesk
