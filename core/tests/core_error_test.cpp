/*
 * Pins the texts CoreError produces: the display message of each kind, the debug form with its
 * escapes, and which kinds carry a cause. It also fixes the offset and length find_utf8_failure
 * reports for valid, truncated, overlong, surrogate and out-of-range input. The lossy conversion
 * and the encoder are checked on a few worked values.
 */
#include "transform/core_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "util/utf8.hpp"

namespace vesk {
namespace {

TEST(CoreError, DisplayTexts) {
  EXPECT_EQ(CoreError::unsupported_language("a.xyz").message(), "Unsupported language for file: a.xyz");
  EXPECT_EQ(CoreError::parse_error("Failed to parse Rust source").message(),
            "Failed to parse source code: Failed to parse Rust source");
  EXPECT_EQ(CoreError::tree_sitter_error(12).message(),
            "Tree-sitter language error: Incompatible language version 12. Expected minimum 13, "
            "maximum 15");
  EXPECT_EQ(CoreError::io(std::error_code(EPIPE, std::generic_category())).message(),
            "IO error: Broken pipe");
  EXPECT_EQ(CoreError::config_error("x").message(), "Invalid configuration: x");
  EXPECT_EQ(CoreError::cache_error("y").message(), "Cache error: y");
  // An error length of 1 at index 3 is worded as a sequence of "1 bytes".
  EXPECT_EQ(CoreError::utf8_error({3, 1}).message(),
            "UTF-8 error: invalid utf-8 sequence of 1 bytes from index 3");
  // A missing length means the input ended inside a sequence, so the message says incomplete and
  // gives no byte count.
  EXPECT_EQ(CoreError::utf8_error({5, std::nullopt}).message(),
            "UTF-8 error: incomplete utf-8 byte sequence from index 5");
}

TEST(CoreError, DebugTextsAndCauses) {
  // The debug form quotes its argument and escapes the quote and the newline, so the expected C++
  // literal doubles each backslash.
  EXPECT_EQ(CoreError::parse_error("say \"hi\"\n").debug(), "ParseError(\"say \\\"hi\\\"\\n\")");
  EXPECT_EQ(CoreError::unsupported_language("a").debug(), "UnsupportedLanguage(\"a\")");
  EXPECT_TRUE(CoreError::parse_error("x").causes().empty());
  EXPECT_TRUE(CoreError::config_error("x").causes().empty());
  // A tree-sitter error carries one cause, while parse and config errors carry none.
  EXPECT_EQ(CoreError::tree_sitter_error(16).causes().size(), 1u);
  EXPECT_EQ(CoreError::utf8_error({0, 2}).causes().front(),
            "invalid utf-8 sequence of 2 bytes from index 0");
}

TEST(Utf8, FailurePositions) {
  struct Case {
    std::string bytes;
    std::optional<Utf8Failure> expected;
  };
  // "\xE2\x28\xA1" fails at its first continuation byte (length 1), while "\xE2\x82\x28" has one
  // good continuation first (length 2).
  const Case cases[] = {
      {"plain", std::nullopt},
      {"h\xC3\xA9llo", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt},
      {"ab\xFF", Utf8Failure{2, 1}},
      {"ab\xC3", Utf8Failure{2, std::nullopt}},
      {"\xE2\x82", Utf8Failure{0, std::nullopt}},
      {"\xE2\x28\xA1", Utf8Failure{0, 1}},
      {"\xE2\x82\x28", Utf8Failure{0, 2}},
      {"\xC0\x80", Utf8Failure{0, 1}},        // overlong
      {"\xED\xA0\x80", Utf8Failure{0, 1}},    // surrogate
      {"\xF4\x90\x80\x80", Utf8Failure{0, 1}},  // above U+10FFFF
      {"x\xF0\x9F\x98", Utf8Failure{1, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_utf8_failure(c.bytes), c.expected) << c.bytes;
  }
}

TEST(Utf8, LossyTextAndEncoding) {
  EXPECT_EQ(to_lossy_utf8(std::string_view("ok \xC3\xA9")), "ok \xC3\xA9");
  // FF and FE are each rejected as leads, so each gets its own replacement.
  EXPECT_EQ(to_lossy_utf8(std::string_view("a\xFF\xFE" "b")), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  // This uses the rvalue overload: the truncated E2 82 tail becomes a single replacement.
  EXPECT_EQ(to_lossy_utf8(std::string("x\xE2\x82")), "x\xEF\xBF\xBD");
  EXPECT_EQ(encode_utf8(U'A'), "A");
  EXPECT_EQ(encode_utf8(0xE9), "\xC3\xA9");
  EXPECT_EQ(encode_utf8(0x4E2D), "\xE4\xB8\xAD");
  EXPECT_EQ(encode_utf8(0x1F600), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vesk
