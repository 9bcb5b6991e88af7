// Hostile sources through the built binary: broken encodings and stray NUL bytes end with the
// reader's refusal or an ordinary view, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::TempDir;

struct BrokenText {
  const char* where;
  std::string text;
};

// One invalid sequence in every place a decoder can meet it.
const std::vector<BrokenText>& broken_texts() {
  static const std::vector<BrokenText> texts = {
      {"stray continuation as the first byte", "\x80int x;\n"},
      {"invalid byte in the middle", "int x; /* \xff */\nint y;\n"},
      {"lead byte as the last byte", "int x;\n\xc3"},
      {"truncated sequence at the end", "int x; // \xe2\x82"},
      {"overlong encoding of '/'", "int x; // \xc0\xaf\n"},
      {"overlong three-byte form", "int x; // \xe0\x80\xaf\n"},
      {"UTF-16 surrogate", "int x; // \xed\xa0\x80\n"},
      {"code point past U+10FFFF", "int x; // \xf4\x90\x80\x80\n"},
  };
  return texts;
}

TEST(HostileInputCli, InvalidUtf8IsRefusedWherePossibleItStands) {
  TempDir dir;
  for (const BrokenText& broken : broken_texts()) {
    SCOPED_TRACE(broken.where);
    testing::write_file(dir / "broken.c", broken.text);
    auto file = run_vesk({(dir / "broken.c").string(), "--no-cache"});
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(file.err, "Error: " + (dir / "broken.c").string() + ": stream did not contain valid UTF-8\n");
    EXPECT_EQ(file.status, 1);

    auto piped = run_vesk({"-", "-l", "c"}, testing::with_stdin(broken.text));
    EXPECT_EQ(piped.err, "Error: stream did not contain valid UTF-8\n");
    EXPECT_EQ(piped.status, 1);
  }
}

TEST(HostileInputCli, InvalidUtf8InADirectoryFailsThatFileAlone) {
  TempDir dir;
  testing::write_file(dir / "a.c", "int a;\n");
  testing::write_file(dir / "b.c", broken_texts()[3].text);
  auto run = run_vesk({dir.path().string(), "--no-cache", "--no-header"});
  EXPECT_EQ(run.out, "int a;\n");
  EXPECT_EQ(run.err, "Error processing " + (dir / "b.c").string() +
                         ": stream did not contain valid UTF-8\n"
                         "\nProcessed 1 file(s) successfully, 1 failed\n"
                         "Error: Not every file was read: 1 file(s) failed\n");
  EXPECT_EQ(run.status, 1);  // the run left a file unread
}

// A NUL byte is valid UTF-8: the grammar sees it as an error token and the view goes on.
TEST(HostileInputCli, NulByteInTheMiddleOfSourceGivesAView) {
  TempDir dir;
  const std::string source = std::string("int f(void) { return 1; }\nint g") + '\0' +
                             "(void) { return 2; }\nint h(void) { return 3; }\n";
  testing::write_file(dir / "nul.c", source);
  auto full = run_vesk({(dir / "nul.c").string(), "--no-cache", "-m", "full"});
  EXPECT_EQ(full.out, source);
  EXPECT_EQ(full.status, 0);
  for (const char* mode : {"structure", "signatures", "types", "minimal", "pseudo"}) {
    SCOPED_TRACE(mode);
    auto view = run_vesk({(dir / "nul.c").string(), "--no-cache", "-m", mode});
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.err, "");
  }
  auto structure = run_vesk({(dir / "nul.c").string(), "--no-cache"});
  EXPECT_EQ(structure.out, std::string("int f(void)  { /* ... */ }\nint g") + '\0' +
                               "(void)  { /* ... */ }\nint h(void)  { /* ... */ }\n");
}

}  // namespace
}  // namespace vesk
