/*
 * Checks the helpers that read startup input, each walked through a table of cases that prints the
 * failing input. The helpers cover: reading a switch value as on or off, parsing an input price
 * per million tokens, finding a switch word anywhere in argv, and locating the subcommand word
 * while stepping over options and their values.
 */
#include "main/startup.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Startup, SwitchValuesAreLowerCasedButNotTrimmed) {
  // Case is folded, so TRUE and Yes count, but on is not an accepted word, and a leading or
  // trailing space turns a value off.
  for (const char* on : {"true", "TRUE", "Yes", "1"}) EXPECT_TRUE(switch_value_is_on(on)) << on;
  // Bytes outside ASCII are not folded, so a value containing non-ASCII bytes never matches a
  // switch word.
  for (const char* off : {"on", " true", "true ", "0", "", "ye\xffs", "TRU\xc3\x89", "\xef\xbc\xb9" "es"}) {
    EXPECT_FALSE(switch_value_is_on(off)) << off;
  }
  // An unset variable is off.
  EXPECT_FALSE(switch_value_is_on(std::nullopt));
}

TEST(Startup, InputPriceIsAFiniteNonNegativeNumber) {
  struct Case {
    const char* text;
    std::optional<double> price;
  };
  // Accepted are plain decimals with an optional sign, a leading or trailing dot and an exponent,
  // with -0 read as 0. Refused are negatives, infinities and NaN, values such as 1e999 that
  // overflow, surrounding spaces, hex, and texts that have no digits before the exponent or none
  // at all.
  for (const Case& c : std::initializer_list<Case>{{"3", 3.0},
                                                   {"0", 0.0},
                                                   {"-0", 0.0},
                                                   {"2.5e1", 25.0},
                                                   {"+.5", 0.5},
                                                   {"7.", 7.0},
                                                   {"-1", std::nullopt},
                                                   {"inf", std::nullopt},
                                                   {"NaN", std::nullopt},
                                                   {"1e999", std::nullopt},
                                                   {" 3", std::nullopt},
                                                   {"3 ", std::nullopt},
                                                   {"0x10", std::nullopt},
                                                   {"e5", std::nullopt},
                                                   {".", std::nullopt},
                                                   {"three", std::nullopt},
                                                   {"", std::nullopt}}) {
    EXPECT_EQ(parse_cost_per_mtok(c.text), c.price) << c.text;
  }
  EXPECT_EQ(parse_cost_per_mtok(std::nullopt), std::nullopt);
}

TEST(Startup, SwitchWordsCountWhereverTheyStand) {
  // --debug stands after a lone dash and after the value-taking --filename, and
  // --disable-analytics stands after --, yet both are still found.
  std::vector<std::string> argv{"vesk", "-", "--filename", "--debug", "--", "--disable-analytics"};
  EXPECT_TRUE(any_argument_is(argv, "--debug"));
  EXPECT_TRUE(any_argument_is(argv, "--disable-analytics"));
  // Only whole words match; a prefix does not.
  EXPECT_FALSE(any_argument_is(argv, "--deb"));
}

TEST(Startup, SubcommandSearchSkipsOptionsAndTheirValues) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::size_t> word;
  };
  // Values of --mode, -m and --lang are skipped, so the first case finds git at index 3; the =
  // form carries its own value. -- ends the search, and a word with a dot, slash or glob sign, or
  // an unknown name, is no subcommand. --filename consumes the next word, while --no-cache and
  // --debug take no value.
  const std::vector<Case> cases = {
      {{"vesk", "--mode", "signatures", "git", "status"}, 3},
      {{"vesk", "--mode=signatures", "git"}, 2},
      {{"vesk", "-m", "full", "--lang", "ts", "stats"}, 5},
      {{"vesk", "--", "git"}, std::nullopt},
      {{"vesk", "stats.rs"}, std::nullopt},
      {{"vesk", "git/x"}, std::nullopt},
      {{"vesk", "git*"}, std::nullopt},
      {{"vesk", "gitx"}, std::nullopt},
      {{"vesk", "-", "--language", "python"}, std::nullopt},
      {{"vesk", "", "git"}, std::nullopt},
      {{"vesk", "--no-cache", "lint", "eslint"}, 2},
      {{"vesk", "--debug", "git"}, 2},
      {{"vesk", "--filename", "git"}, std::nullopt},
      {{"vesk"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_subcommand(c.argv), c.word) << c.argv.back();
  // The candidate search stops at the empty word at index 1, while find_subcommand gives nothing
  // for the same argv rather than reaching git at index 2.
  EXPECT_EQ(find_subcommand_candidate(std::vector<std::string>{"vesk", "", "git"}), 1U);
}

}  // namespace
}  // namespace vesk
