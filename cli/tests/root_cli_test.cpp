// The root command's parser, run through the built binary: exact texts and exit statuses.
#include <gtest/gtest.h>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

constexpr std::string_view kModes =
    "[possible values: structure, signatures, types, full, minimal, pseudo]";
constexpr std::string_view kLanguages =
    "[possible values: typescript, javascript, python, rust, go, java, markdown, json, yaml, c, "
    "cpp, toml, csharp, ruby, sql, kotlin, swift]";

struct UsageCase {
  std::vector<std::string> args;
  std::string err;  // the one line on standard error
};

TEST(RootCli, UsageErrorsGoToStderrWithStatus2) {
  const std::vector<UsageCase> cases = {
      {{"--jobs="}, "Error: invalid value '' for '--jobs <JOBS>': cannot parse integer from empty string\n"},
      {{"--jobs", "abc"}, "Error: invalid value 'abc' for '--jobs <JOBS>': invalid digit found in string\n"},
      {{"--jobs=+"}, "Error: invalid value '+' for '--jobs <JOBS>': invalid digit found in string\n"},
      {{"--max-lines=-1"}, "Error: invalid value '-1' for '--max-lines <N>': invalid digit found in string\n"},
      {{"--tokens", "18446744073709551616"},
       "Error: invalid value '18446744073709551616' for '--tokens <N>': number too large to fit in target type\n"},
      {{"-j1x"}, "Error: invalid value '1x' for '--jobs <JOBS>': invalid digit found in string\n"},
      {{"--mode", "Pseudo", "a.rs"},
       "Error: invalid value 'Pseudo' for '--mode <MODE>' " + std::string(kModes) + "\n"},
      {{"--language", "TypeScript"},
       "Error: invalid value 'TypeScript' for '--language <LANGUAGE>' " + std::string(kLanguages) + "\n"},
      {{"-", "--mode"},
       "Error: a value is required for '--mode <MODE>' but none was supplied " + std::string(kModes) + "\n"},
      {{"--tokens", "--no-cache"}, "Error: a value is required for '--tokens <N>' but none was supplied\n"},
      {{"--no-cache", "a.rs", "--no-cache"},
       "Error: the argument '--no-cache' cannot be used multiple times\n"},
      {{"--lang", "ts", "-", "--language", "py"},
       "Error: the argument '--language <LANGUAGE>' cannot be used multiple times\n"},
      {{"-j", "2", "--jobs=3"}, "Error: the argument '--jobs <JOBS>' cannot be used multiple times\n"},
      {{"a.rs", "b.rs"}, "Error: unknown command or file 'a.rs'\n"},
      {{"-", "b.rs"}, "Error: unexpected argument 'b.rs' found (see 'vesk --help')\n"},
      {{"--bogus=1"}, "Error: unexpected argument '--bogus' found (see 'vesk --help')\n"},
      {{"-x"}, "Error: unexpected argument '-x' found (see 'vesk --help')\n"},
      {{"-\u00e9x"}, "Error: unexpected argument '-\u00e9' found (see 'vesk --help')\n"},
      {{"--no-cache=yes"},
       "Error: unexpected value 'yes' for '--no-cache' found; no more were expected\n"},
      {{"--help=1"}, "Error: unexpected value '1' for '--help' found; no more were expected\n"},
      {{"--version="}, "Error: unexpected value '' for '--version' found; no more were expected\n"},
  };
  for (const UsageCase& c : cases) {
    auto run = run_vesk(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
}

TEST(RootCli, HelpAndVersionGoToStdoutWithStatus0) {
  auto short_help = run_vesk({"a.rs", "-h"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.err, "");
  EXPECT_EQ(short_help.out, testing::slurp(VESK_FIXTURES_DIR "/cli/root_help_short.txt"));

  auto long_help = run_vesk({"--help"});
  EXPECT_EQ(long_help.status, 0);
  EXPECT_EQ(long_help.out, testing::slurp(VESK_FIXTURES_DIR "/cli/root_help_long.txt"));

  for (const auto& text : {short_help.out, long_help.out}) {
    EXPECT_EQ(text.find("--force"), std::string::npos);
    EXPECT_EQ(text.find("--lang <"), std::string::npos);
    EXPECT_EQ(text.find("c++"), std::string::npos);  // aliases are never listed
    EXPECT_TRUE(text.ends_with("For more info: https://github.com/vesk-dev/vesk\n"));
  }
  EXPECT_NE(short_help.out.find("Print help (see more with '--help')"), std::string::npos);
  EXPECT_NE(long_help.out.find("Print help (see a summary with '-h')"), std::string::npos);
  EXPECT_NE(long_help.out.find("- pseudo:     Pseudo mode \u2014 strips"), std::string::npos);

  for (const char* flag : {"-V", "--version"}) {
    auto version = run_vesk({flag});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vesk 2.5.0\n");
  }
}

struct CheckCase {
  std::vector<std::string> args;
  std::string err;
};

// Range and combination checks come after parsing and end with "Error: " and status 1.
TEST(RootCli, OptionChecksFailInOrderWithTheirHints) {
  const std::string lines_too_high = "Files exceeding this limit should be processed without truncation.\n";
  const std::vector<CheckCase> cases = {
      {{"--jobs", "0", "a.rs"}, "Error: --jobs must be at least 1\n"},
      {{"--max-lines", "0", "a.rs"},
       "Error: --max-lines must be at least 1\nUse --max-lines 1 to get a single line of output.\n"},
      {{"--last-lines", "0", "a.rs"},
       "Error: --last-lines must be at least 1\nUse --last-lines 1 to get a single line of output.\n"},
      {{"--tokens", "0", "a.rs"},
       "Error: --tokens must be at least 1\nUse --tokens 1 to get the minimum possible output.\n"},
      {{"--jobs", "129", "--max-lines", "0"},
       "Error: --jobs value too high: 129 (maximum: 128)\nUsing too many threads can exhaust "
       "system resources.\nRecommended: Use default (number of CPUs) or specify a moderate value.\n"},
      {{"--max-lines", "1000001"}, "Error: --max-lines value too high: 1000001 (maximum: 1000000)\n" + lines_too_high},
      {{"--last-lines", "1000001"}, "Error: --last-lines value too high: 1000001 (maximum: 1000000)\n" + lines_too_high},
      {{"--tokens", "10000001"},
       "Error: --tokens value too high: 10000001 (maximum: 10000000)\nThis exceeds any reasonable LLM context window.\n"},
      {{"--tokens", "10000000", "--jobs", "+128"}, "Error: FILE argument is required\n"},
      {{"-", "--max-lines", "3", "--last-lines", "3"},
       "Error: --max-lines and --last-lines are mutually exclusive\nUse --max-lines to keep the "
       "first N lines, or --last-lines to keep the last N lines.\n"},
      {{"a.rs", "--filename", "main.rs"},
       "Error: --filename is only valid when reading from stdin (file argument is '-')\nFor "
       "files on disk, language is auto-detected from the file extension.\n"},
      {{"--clear-cache", "--filename", "main.rs"},
       "Error: --filename is only valid when reading from stdin (file argument is '-')\nFor "
       "files on disk, language is auto-detected from the file extension.\n"},
      {{}, "Error: FILE argument is required\n"},
      {{"--force", "--debug", "--disable-analytics"}, "Error: FILE argument is required\n"},
  };
  for (const CheckCase& c : cases) {
    auto run = run_vesk(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace vesk
