// The root command's parser, run through the built binary: exact texts and exit statuses.
#include <gtest/gtest.h>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

// The value list printed after a bad or missing mode, in the order the parser lists modes.
constexpr std::string_view kModes =
    "[possible values: structure, signatures, types, full, minimal, pseudo]";
// The value list printed after a bad language; aliases such as "ts" are not in it.
constexpr std::string_view kLanguages =
    "[possible values: typescript, javascript, python, rust, go, java, markdown, json, yaml, c, "
    "cpp, toml, csharp, ruby, sql, kotlin, swift]";

// Arguments after the program name, with the exact text expected on standard error.
struct UsageCase {
  std::vector<std::string> args;
  std::string err;  // the one line on standard error
};

// Every parser rejection exits 2 with nothing on stdout. Rows show that count errors carry
// parse_count's reason, that a flag repeated under its alias still counts as repeated ("--lang"
// then "--language"), that a second positional is an unknown command after a file but an
// unexpected argument after "-", and that "-V" and "-h" end a short-flag cluster so the next
// letter is reported.
TEST(RootCli, UsageErrorsGoToStderrWithStatus2) {
  const std::vector<UsageCase> cases = {
      {{"--jobs="}, "Error: invalid value '' for '--jobs <JOBS>': cannot parse integer from empty string (see 'vesk --help')\n"},
      {{"--jobs", "abc"}, "Error: invalid value 'abc' for '--jobs <JOBS>': invalid digit found in string (see 'vesk --help')\n"},
      {{"--jobs=+"}, "Error: invalid value '+' for '--jobs <JOBS>': invalid digit found in string (see 'vesk --help')\n"},
      {{"--max-lines=-1"}, "Error: invalid value '-1' for '--max-lines <N>': invalid digit found in string (see 'vesk --help')\n"},
      {{"--tokens", "18446744073709551616"},
       "Error: invalid value '18446744073709551616' for '--tokens <N>': number too large to fit in target type (see 'vesk --help')\n"},
      {{"-j1x"}, "Error: invalid value '1x' for '--jobs <JOBS>': invalid digit found in string (see 'vesk --help')\n"},
      {{"--mode", "Pseudo", "a.rs"},
       "Error: invalid value 'Pseudo' for '--mode <MODE>' " + std::string(kModes) + " (see 'vesk --help')\n"},
      {{"--language", "TypeScript"},
       "Error: invalid value 'TypeScript' for '--language <LANGUAGE>' " + std::string(kLanguages) + " (see 'vesk --help')\n"},
      {{"-", "--mode"},
       "Error: a value is required for '--mode <MODE>' but none was supplied " + std::string(kModes) + " (see 'vesk --help')\n"},
      {{"--tokens", "--no-cache"}, "Error: a value is required for '--tokens <N>' but none was supplied (see 'vesk --help')\n"},
      {{"--no-cache", "a.rs", "--no-cache"},
       "Error: the argument '--no-cache' cannot be used multiple times (see 'vesk --help')\n"},
      {{"--lang", "ts", "-", "--language", "py"},
       "Error: the argument '--language <LANGUAGE>' cannot be used multiple times (see 'vesk --help')\n"},
      {{"-j", "2", "--jobs=3"}, "Error: the argument '--jobs <JOBS>' cannot be used multiple times (see 'vesk --help')\n"},
      {{"a.rs", "b.rs"}, "Error: unknown command or file 'a.rs' (see 'vesk --help')\n"},
      {{"-", "b.rs"}, "Error: unexpected argument 'b.rs' found (see 'vesk --help')\n"},
      {{"--bogus=1"}, "Error: unexpected argument '--bogus' found (see 'vesk --help')\n"},
      {{"-x"}, "Error: unexpected argument '-x' found (see 'vesk --help')\n"},
      {{"-\u00e9x"}, "Error: unexpected argument '-\u00e9' found (see 'vesk --help')\n"},
      {{"--no-cache=yes"},
       "Error: unexpected value 'yes' for '--no-cache' found; no more were expected (see 'vesk --help')\n"},
      {{"--help=1"}, "Error: unexpected value '1' for '--help' found; no more were expected (see 'vesk --help')\n"},
      {{"--version="}, "Error: unexpected value '' for '--version' found; no more were expected (see 'vesk --help')\n"},
      // A negative count is an invalid value, not a missing one; help and version end a cluster.
      {{"--tokens", "-5", "x"}, "Error: invalid value '-5' for '--tokens <N>': invalid digit found in string (see 'vesk --help')\n"},
      {{"-j", "-1", "x"}, "Error: invalid value '-1' for '--jobs <JOBS>': invalid digit found in string (see 'vesk --help')\n"},
      {{"-Vx"}, "Error: unexpected argument '-x' found (see 'vesk --help')\n"},
      {{"-hm", "full"}, "Error: unexpected argument '-m' found (see 'vesk --help')\n"},
  };
  for (const UsageCase& c : cases) {
    auto run = run_vesk(c.args);
    // The first argument labels a failure; every case here has at least one.
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
}

TEST(RootCli, HelpAndVersionGoToStdoutWithStatus0) {
  // "-h" after a file still prints help and exits 0, rather than reading the file.
  auto short_help = run_vesk({"a.rs", "-h"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.err, "");
  // The whole text is compared with a fixture, so any wording or spacing change in help needs the
  // fixture updated too.
  EXPECT_EQ(short_help.out, testing::slurp(VESK_FIXTURES_DIR "/cli/root_help_short.txt"));

  auto long_help = run_vesk({"--help"});
  EXPECT_EQ(long_help.status, 0);
  EXPECT_EQ(long_help.out, testing::slurp(VESK_FIXTURES_DIR "/cli/root_help_long.txt"));

  // Hidden options and aliases must appear in neither help: "--force", the "--lang" spelling and
  // the "c++" language alias.
  for (const auto& text : {short_help.out, long_help.out}) {
    EXPECT_EQ(text.find("--force"), std::string::npos);
    EXPECT_EQ(text.find("--lang <"), std::string::npos);
    EXPECT_EQ(text.find("c++"), std::string::npos);  // aliases are never listed
    EXPECT_TRUE(text.ends_with("For more info: https://github.com/vesk-dev/vesk\n"));
  }
  // Each help form names the other, telling short from long.
  EXPECT_NE(short_help.out.find("Print help (see more with '--help')"), std::string::npos);
  EXPECT_NE(long_help.out.find("Print help (see a summary with '-h')"), std::string::npos);
  EXPECT_NE(long_help.out.find("- pseudo:     Pseudo mode \u2014 strips"), std::string::npos);

  // Both spellings print the same one line and exit 0.
  for (const char* flag : {"-V", "--version"}) {
    auto version = run_vesk({flag});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vesk 2.6.0\n");
  }
}

// Range and combination checks come after parsing; they are usage errors like the parser's.
TEST(RootCli, OptionChecksAreUsageErrors) {
  // Every message here ends with the same pointer to help as the parser's own errors.
  const std::string help = " (see 'vesk --help')\n";
  const std::vector<UsageCase> cases = {
      {{"--jobs", "0", "a.rs"}, "Error: --jobs must be at least 1" + help},
      {{"--max-lines", "0", "a.rs"}, "Error: --max-lines must be at least 1" + help},
      {{"--last-lines", "0", "a.rs"}, "Error: --last-lines must be at least 1" + help},
      {{"--tokens", "0", "a.rs"}, "Error: --tokens must be at least 1" + help},
      {{"--jobs", "129", "--max-lines", "0"}, "Error: --jobs value too high: 129 (maximum: 128)" + help},
      {{"--max-lines", "1000001"}, "Error: --max-lines value too high: 1000001 (maximum: 1000000)" + help},
      {{"--last-lines", "1000001"}, "Error: --last-lines value too high: 1000001 (maximum: 1000000)" + help},
      {{"--tokens", "10000001"}, "Error: --tokens value too high: 10000001 (maximum: 10000000)" + help},
      {{"-", "--max-lines", "3", "--last-lines", "3"},
       "Error: --max-lines and --last-lines are mutually exclusive: --max-lines keeps the first N lines, "
       "--last-lines the last N" + help},
      {{"a.rs", "--filename", "main.rs"},
       "Error: --filename is only valid when reading from stdin (file argument is '-')" + help},
      {{"--clear-cache", "--filename", "main.rs"},
       "Error: --filename is only valid when reading from stdin (file argument is '-')" + help},
      // Nothing to read: the help says what vesk takes.
      {{}, "Error: give a FILE, a directory, a glob or a command" + help},
      {{"--tokens", "10000000", "--jobs", "+128"}, "Error: give a FILE, a directory, a glob or a command" + help},
      {{"--force", "--debug", "--disable-analytics"}, "Error: give a FILE, a directory, a glob or a command" + help},
  };
  for (const UsageCase& c : cases) {
    auto run = run_vesk(c.args);
    // Labelled by the expected message, since the first case has no arguments to print.
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// Both help forms open with the same tagline.
TEST(RootCli, ShortAndLongHelpShareTheTagline) {
  auto short_help = run_vesk({"-h"});
  auto long_help = run_vesk({"--help"});
  // Takes the first line with its newline; if the text had no newline, npos + 1 wraps to 0, first
  // is empty and the tagline check fails instead of throwing.
  const std::string first = short_help.out.substr(0, short_help.out.find('\n') + 1);
  EXPECT_TRUE(first.starts_with("The most intelligent context optimization engine")) << first;
  // Long help must open with that same first line.
  EXPECT_TRUE(long_help.out.starts_with(first)) << long_help.out.substr(0, 200);
}

}  // namespace
}  // namespace vesk
