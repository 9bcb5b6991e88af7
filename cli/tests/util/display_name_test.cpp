#include "util/display_name.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct Case {
  const char* text;
  const char* shown;
};

TEST(DisplayText, EscapesEveryControlAndKeepsLayoutAndText) {
  const Case cases[] = {
      {"title \x1b]0;PWN\x07 set", "title \\x1b]0;PWN\\x07 set"},
      {"clip \x1b]52;c;ZWNobw==\x1b\\", "clip \\x1b]52;c;ZWNobw==\\x1b\\"},
      {"dcs \x1bP1$r\x1b\\", "dcs \\x1bP1$r\\x1b\\"},
      {"clear \x1b[2J\x1b[H", "clear \\x1b[2J\\x1b[H"},
      {"c1 csi \xc2\x9b" "2J and st \xc2\x9c", "c1 csi \\u{9b}2J and st \\u{9c}"},
      {"progress 10%\rprogress 99%\r\n", "progress 10%\\rprogress 99%\\r\n"},
      {"bell\x07 del\x7f nul", "bell\\x07 del\\x7f nul"},
      // Colours only style the text: dropped, the text stays.
      {"\x1b[1;31merror\x1b[0m: x\tat a.rs:1\n", "error: x\tat a.rs:1\n"},
      {"\x1b[38:5:196mred\x1b[m", "red"},
      // Not UTF-8, separators, and what is plain text.
      {"bad \xff\xc3 end", "bad \\xff\\xc3 end"},
      {"line\xe2\x80\xa8sep", "line\\u{2028}sep"},
      {"caf\xc3\xa9 \xe4\xb8\xad\\x1b", "caf\xc3\xa9 \xe4\xb8\xad\\x1b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(display_text(c.text), c.shown) << c.text;
}

TEST(DisplayName, ShortenedNeverSplitsAnEscape) {
  struct Cut {
    const char* name;
    std::size_t max_chars;
    const char* shown;
  };
  const Cut cases[] = {
      {"abcdefghi", 5, "abcde..."},
      {"abcdefgh", 5 + 3, "abcdefgh"},  // within the limit and its "..."
      {"ab\x1b]0;title\x07", 3, "ab..."},
      {"\x1b\x1b\x1b\x1b", 6, "\\x1b..."},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 1, "\xc3\xa9..."},
      {"a\nb", 10, "a\\nb"},
  };
  for (const Cut& c : cases) EXPECT_EQ(display_name_shortened(c.name, c.max_chars), c.shown) << c.name;
}

}  // namespace
}  // namespace vesk
