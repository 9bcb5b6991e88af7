// Hostile sources through the built binary: broken encodings are read with their bytes
// replaced and stray NUL bytes give an ordinary view, never a crash.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_vesk.hpp"
#include "util/utf8.hpp"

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

// Wherever the bad bytes stand, the source is read with them replaced, said in one line.
TEST(HostileInputCli, InvalidUtf8IsReplacedWherePossibleItStands) {
  TempDir dir;
  const std::regex note(R"(\[vesk\] (.+): \d+ bytes? (is|are) not UTF-8, shown as U\+FFFD\n)");
  for (const BrokenText& broken : broken_texts()) {
    SCOPED_TRACE(broken.where);
    testing::write_file(dir / "broken.c", broken.text);
    auto file = run_vesk({(dir / "broken.c").string(), "--no-cache", "-m", "full"});
    EXPECT_NE(file.out.find("\uFFFD"), std::string::npos) << file.out;
    EXPECT_TRUE(is_valid_utf8(file.out));
    std::smatch named;
    EXPECT_TRUE(std::regex_match(file.err, named, note)) << file.err;
    if (!named.empty()) {
      EXPECT_EQ(named[1], "'" + (dir / "broken.c").string() + "'");
    }
    EXPECT_EQ(file.status, 0);

    // Where the replacement stands in code rather than a comment, the view also says that the
    // line did not parse.
    const std::regex piped_note(
        R"(\[vesk\] standard input: \d+ bytes? (is|are) not UTF-8, shown as U\+FFFD\n)"
        R"((\[vesk\] warning: part of standard input did not parse \(line \d+\); its view may )"
        R"(leave out declarations there\n)?)");
    auto piped = run_vesk({"-", "-l", "c"}, testing::with_stdin(broken.text));
    EXPECT_TRUE(std::regex_match(piped.err, piped_note)) << piped.err;
    EXPECT_EQ(piped.status, 0);
  }
}

TEST(HostileInputCli, InvalidUtf8InADirectoryIsReadWithTheOthers) {
  TempDir dir;
  testing::write_file(dir / "a.c", "int a;\n");
  testing::write_file(dir / "b.c", broken_texts()[3].text);
  auto run = run_vesk({dir.path().string(), "--no-cache", "--no-header"});
  EXPECT_EQ(run.out, "int a;\nint x; // \uFFFD");
  EXPECT_EQ(run.err, "[vesk] '" + (dir / "b.c").string() + "': 2 bytes are not UTF-8, shown as U+FFFD\n");
  EXPECT_EQ(run.status, 0);
}

// A NUL byte is valid UTF-8: the grammar sees it as an error token and the view goes on,
// saying which line did not parse.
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
    EXPECT_EQ(view.err, "[vesk] warning: part of '" + (dir / "nul.c").string() +
                            "' did not parse (line 2); its view may leave out declarations there\n");
  }
  auto structure = run_vesk({(dir / "nul.c").string(), "--no-cache"});
  EXPECT_EQ(structure.out, std::string("int f(void)  { /* ... */ }\nint g") + '\0' +
                               "(void)  { /* ... */ }\nint h(void)  { /* ... */ }\n");
}

}  // namespace
}  // namespace vesk
