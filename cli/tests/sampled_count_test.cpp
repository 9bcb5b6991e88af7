// A huge text's count from slices of it: exact up to the bound, and within a percent of the
// exact count above it, for texts of one long line, of many short lines, and of characters of
// two and three bytes that the slices' edges fall inside.
#include "tokens/sampled_count.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

// `unit` repeated, with a running number now and then so the text is not one piece over and
// over, until the text holds `bytes`.
std::string text_of(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size() + 16);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += unit;
    if (i % 7 == 0) text += std::to_string(i);
  }
  return text;
}

TEST(SampledTokenCount, ExactUpToTheBoundAndWithinAPercentAbove) {
  std::string small = text_of("{\"id\":1,\"name\":\"a name\"},", EXACT_COUNT_BYTES);
  small.resize(EXACT_COUNT_BYTES);
  EXPECT_EQ(sampled_token_count(small), count_tokens(small));
  const std::string_view units[] = {
      "{\"id\":1,\"name\":\"a name\"},",                          // one line of JSON
      "def f(x):\n    return x + 1  # a comment\n",              // short lines of code
      "caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",  // two- and three-byte characters
  };
  const auto off_by = [](const std::string& text) {
    const double exact = static_cast<double>(count_tokens(text));
    return std::abs(static_cast<double>(sampled_token_count(text)) - exact) / exact;
  };
  std::string mixed;
  for (std::string_view unit : units) {
    const std::string text = text_of(unit, 3 * EXACT_COUNT_BYTES + 12345);
    EXPECT_LT(off_by(text), 0.01) << unit;
    mixed += text.substr(0, EXACT_COUNT_BYTES);
  }
  // Slices from all through the text: three kinds of text one after the other.
  EXPECT_LT(off_by(mixed), 0.01);
}

}  // namespace
}  // namespace vesk
