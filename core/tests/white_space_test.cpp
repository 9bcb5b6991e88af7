#include "util/white_space.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {" \t\r\n\v\fx y\n ", "x y"},
      {"\xC2\xA0" "a" "\xC2\x85", "a"},                 // no-break space, next line
      {"\xE3\x80\x80" "a" "\xE2\x80\xA8\xE2\x80\x8A", "a"},  // ideographic, line separator, hair
      {"\xE1\xA0\x8E" "a", "\xE1\xA0\x8E" "a"},         // U+180E is not white space
      {"a" "\xE2\x80\x8B", "a" "\xE2\x80\x8B"},         // nor is the zero-width space
      {"\xC3\xA9 ", "\xC3\xA9"},                        // a multi-byte last character stays
      {" \xC2\xA0 ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.expected);
  }
}

}  // namespace
}  // namespace vesk
