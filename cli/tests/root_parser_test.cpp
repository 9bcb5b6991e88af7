/*
 * Calls parse_root_args and parse_count directly to check each written form of an option value,
 * the defaults when nothing is given, and the reason texts for counts that do not parse.
 */
#include "main/root_parser.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The parser expects a program name first, so one is inserted; a ParserExit is recorded as a test
// failure with its text and default Args come back, so the failing test still runs on.
Args parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "vesk");
  ParseOutcome outcome = parse_root_args(words);
  if (auto* exit = std::get_if<ParserExit>(&outcome)) ADD_FAILURE() << exit->text;
  return std::get_if<Args>(&outcome) ? std::get<Args>(outcome) : Args{};
}

TEST(RootParser, ValuesInEveryWrittenForm) {
  EXPECT_EQ(parsed({"-", "--lang", "ts"}).language, Language::TypeScript);
  EXPECT_EQ(parsed({"-", "--lang=ts"}).language, Language::TypeScript);
  EXPECT_EQ(parsed({"-", "-lts"}).language, Language::TypeScript);
  EXPECT_EQ(parsed({"-", "-l=c#"}).language, Language::CSharp);
  EXPECT_EQ(parsed({"-mpseudo"}).mode, Mode::Pseudo);
  EXPECT_EQ(parsed({}).mode, Mode::Structure);
  // The parser takes "+8" and "0" as they are; the at-least-1 check runs after parsing, not here.
  EXPECT_EQ(parsed({"--jobs", "+8"}).jobs, 8U);
  EXPECT_EQ(parsed({"--jobs", "0"}).jobs, 0U);
  EXPECT_EQ(parsed({"--tokens=18446744073709551615"}).tokens, UINT64_MAX);
  EXPECT_EQ(parsed({"--filename", "-"}).filename, "-");

  Args args = parsed({"--force", "-", "--no-header", "--no-ignore", "--no-cache", "--clear-cache",
                      "--show-stats", "--disable-analytics", "--debug"});
  EXPECT_EQ(args.file, "-");
  EXPECT_TRUE(args._force && args.no_header && args.no_ignore && args.no_cache &&
              args.clear_cache && args.show_stats && args.disable_analytics && args.debug);
  // "--" ends option parsing, so "--debug" becomes the file and the debug flag stays false.
  EXPECT_EQ(parsed({"--", "--debug"}).file, "--debug");
  EXPECT_FALSE(parsed({"--", "--debug"}).debug);
}

TEST(RootParser, CountReasons) {
  using Outcome = std::variant<std::uint64_t, std::string_view>;
  EXPECT_EQ(parse_count(""), Outcome(std::string_view("cannot parse integer from empty string")));
  EXPECT_EQ(parse_count("+"), Outcome(std::string_view("invalid digit found in string")));
  EXPECT_EQ(parse_count("1_000"), Outcome(std::string_view("invalid digit found in string")));
  EXPECT_EQ(parse_count("18446744073709551616"),
            Outcome(std::string_view("number too large to fit in target type")));
  // The first failure wins, as a digit-by-digit reader sees it.
  EXPECT_EQ(parse_count("99999999999999999999x"),
            Outcome(std::string_view("number too large to fit in target type")));
  // Leading zeros are accepted: "007" gives 7.
  EXPECT_EQ(parse_count("007"), Outcome(std::uint64_t{7}));
}

}  // namespace
}  // namespace vesk
