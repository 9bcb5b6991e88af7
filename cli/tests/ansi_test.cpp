#include "runner/ansi.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/run_command.hpp"

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(StripAnsi, RemovesEscapeSequencesAndKeepsText) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain text untouched", "a\tb\r\nc é", "a\tb\r\nc é"},
      {"SGR colour", "\x1b[1;31merror\x1b[0m: x", "error: x"},
      {"cursor moves and erase", "\x1b[2K\x1b[1Gdone\x1b[3A", "done"},
      {"private mode", "\x1b[?25lhidden\x1b[?25h", "hidden"},
      {"charset designation", "\x1b(Bplain\x1b)0\x1b*A\x1b+Bx", "plainx"},
      {"OSC title ended by BEL", "\x1b]0;title\x07text", "text"},
      {"OSC 8 hyperlink ended by ST", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"DCS and APC strings", "a\x1bPq#0;2;0;0;0\x1b\\b\x1b_app\x1b\\c", "abc"},
      {"two-byte escapes", "\x1b" "7saved\x1b" "8\x1bMline\x1b=", "savedline"},
      {"unterminated OSC stops at line break", "\x1b]0;title\nnext", "\nnext"},
      {"malformed CSI keeps the line break", "\x1b[12\nrest", "\nrest"},
      {"escape before line break", "x\x1b\ny", "x\ny"},
      {"escape at the end", "x\x1b", "x"},
      {"escape inside CSI restarts", "\x1b[3\x1b[1mbold", "bold"},
      {"non-ASCII text around sequences", "\x1b[32m✓ grün\x1b[m ok", "✓ grün ok"},
      {"stray BEL", "done\x07\x07 ok\x07", "done ok"},
      {"C1 CSI", "\xc2\x9b" "31mred\xc2\x9b" "0m", "red"},
      {"C1 OSC ended by C1 ST, and by BEL", "\xc2\x9d" "0;t\xc2\x9cx\xc2\x9d" "52;c;e\x07y", "xy"},
      {"other C1 controls go, U+00A0 stays", "a\xc2\x85" "b\xc2\xa0" "c\xc2\x80", "ab\xc2\xa0" "c"},
      {"C1 lead byte at the end", "x\xc2", "x\xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_ansi(c.input), c.expected) << c.name;
  }
}

// A control at any place of a longer text, in any lane of the sixteen bytes read at a time or
// in the bytes after the last whole sixteen, goes; a lead byte of no C1 control stays.
TEST(StripAnsi, FindsControlsAtEveryOffset) {
  const std::pair<std::string, std::string> controls[] = {
      {"\x1b[1m", ""}, {"\x07", ""}, {"\xc2\x9b" "0m", ""}, {"\xc2\xa0", "\xc2\xa0"}};
  for (const auto& [control, kept] : controls) {
    for (std::size_t at = 0; at < 50; ++at) {
      std::string before(at, 'x');
      std::string after(40 - std::min<std::size_t>(at, 40), 'y');
      EXPECT_EQ(strip_ansi(before + control + after), before + kept + after) << at;
    }
  }
}

// Real terminal output: its coloured form, stripped, must equal its plain form.
void expect_strips_to_plain(const std::string& program, std::vector<std::string> coloured,
                            std::vector<std::string> plain) {
  std::vector<EnvOverride> env = {{"TERM", "xterm-256color"}};
  auto with_colour = run_command(program, coloured, env, 30s);
  auto without = run_command(program, plain, env, 30s);
  ASSERT_TRUE(with_colour) << with_colour.error().chain_text();
  ASSERT_TRUE(without) << without.error().chain_text();
  ASSERT_NE(with_colour->stdout_text.find('\x1b'), std::string::npos) << program;
  EXPECT_EQ(strip_ansi(with_colour->stdout_text), without->stdout_text) << program;
}

TEST(StripAnsi, RealTerminalOutput) {
  // tput's sgr0 for xterm is ESC ( B ESC [ m.
  expect_strips_to_plain("sh", {"-c", "tput bold; printf bold; tput sgr0; tput setaf 2; "
                                      "printf ' green'; tput sgr0; echo"},
                         {"-c", "echo 'bold green'"});
  expect_strips_to_plain("sh", {"-c", "printf 'key: value\\nother\\n' | grep --color=always e"},
                         {"-c", "printf 'key: value\\nother\\n' | grep --color=never e"});
}

TEST(StripAnsi, RealRustfmtOutput) {
  std::string dir = ::testing::TempDir() + "vesk_ansi_rustfmt";
  auto made = run_command("sh", std::vector<std::string>{"-c", "mkdir -p \"$0\" && printf "
                                "'fn main(){let x=1;}\\n' > \"$0/a.rs\"", dir},
                          {}, 10s);
  ASSERT_TRUE(made && made->exit_code == 0);
  auto probe = run_command("rustfmt", std::vector<std::string>{"--version"}, {}, 30s);
  if (!probe || probe->exit_code != 0) GTEST_SKIP() << "rustfmt is not installed";
  expect_strips_to_plain("rustfmt", {"--check", "--color", "always", dir + "/a.rs"},
                         {"--check", "--color", "never", dir + "/a.rs"});
}

}  // namespace
}  // namespace vesk
