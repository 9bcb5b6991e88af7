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
      // A colour sequence is part of the text read: shown escaped, never silently dropped.
      {"\x1b[1;31merror\x1b[0m: x\tat a.rs:1\n", "\\x1b[1;31merror\\x1b[0m: x\tat a.rs:1\n"},
      {"\x1b[38:5:196mred\x1b[m", "\\x1b[38:5:196mred\\x1b[m"},
      // Not UTF-8, separators, and what is plain text.
      {"bad \xff\xc3 end", "bad \\xff\\xc3 end"},
      {"line\xe2\x80\xa8sep", "line\\u{2028}sep"},
      {"caf\xc3\xa9 \xe4\xb8\xad\\x1b", "caf\xc3\xa9 \xe4\xb8\xad\\x1b"},
      {"", ""},
      // Bidirectional controls and invisible characters; the zero-width joiners stay.
      {"j\xe2\x80\xaeyp.py \xe2\x81\xa6x\xe2\x81\xa9 \xd8\x9c", "j\\u{202e}yp.py \\u{2066}x\\u{2069} \\u{61c}"},
      {"a\xe2\x80\x8b" "b\xef\xbb\xbf \xf3\xa0\x81\x81", "a\\u{200b}b\\u{feff} \\u{e0041}"},
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 \xd9\x85\xe2\x80\x8c\xd9\x8a",
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 \xd9\x85\xe2\x80\x8c\xd9\x8a"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_text(c.text), c.shown) << c.text;
}

// JSON for a terminal: the same characters escaped the JSON way, inside strings only; white
// space between members kept, a carriage return there dropped.
TEST(DisplayJson, EscapesInsideStringsAndStaysJson) {
  const Case cases[] = {
      {"{\"a\": \"x\xc2\x9b" "2J\xe2\x80\xae\"}", "{\"a\": \"x\\u009b2J\\u202e\"}"},
      {"[\"\xf3\xa0\x81\x81\", \"\x7f\"]\r\n", "[\"\\udb40\\udc41\", \"\\u007f\"]\n"},
      {"{\n\t\"q\\\"\\\\\": \"\xe2\x80\xa8\"\n}", "{\n\t\"q\\\"\\\\\": \"\\u2028\"\n}"},
      {"\"bad \xff\"", "\"bad \\ufffd\""},
      {"{\"caf\xc3\xa9\": 1}", "{\"caf\xc3\xa9\": 1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_json(c.text), c.shown) << c.text;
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
