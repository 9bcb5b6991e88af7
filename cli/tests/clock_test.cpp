/*
 * Checks that fixed_clock_seconds accepts only a plain unsigned decimal count of seconds, and that
 * unix_now gives the fixed instant while a testing::FixedClock lives but the system clock when
 * VESK_NOW holds unreadable text.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fixed_clock.hpp"
#include "scratch.hpp"
#include "util/clock.hpp"

namespace vesk {
namespace {

TEST(WallClock, FixedInstantOnlyForAWholeNumberOfSeconds) {
  EXPECT_EQ(fixed_clock_seconds("1781092800"), 1781092800);
  EXPECT_EQ(fixed_clock_seconds("0"), 0);
  // Signs, fractions, exponents, spaces, overflow and words all give nullopt.
  for (const char* text : {"", "-5", "12.5", "1e9", " 7", "99999999999999999999", "tomorrow"}) {
    EXPECT_EQ(fixed_clock_seconds(text), std::nullopt) << text;
  }
  {
    testing::FixedClock clock;
    EXPECT_EQ(unix_now(), testing::FIXED_NOW);
  }
  testing::ScopedEnv junk("VESK_NOW", "noon");
  auto real = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  EXPECT_NEAR(unix_now(), real, 5);  // the clock itself
}

}  // namespace
}  // namespace vesk
