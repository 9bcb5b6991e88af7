#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cmd/sessions/call_time.hpp"

namespace vesk {
namespace {

using std::chrono::milliseconds;

std::optional<std::int64_t> epoch_ms(std::string_view text) {
  auto time = call_time(text);
  if (!time) return std::nullopt;
  return std::chrono::duration_cast<milliseconds>(time->time_since_epoch()).count();
}

TEST(CallTime, ReadsTheFormsAgentsWrite) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> ms;
  };
  const std::vector<Case> cases = {
      {"2025-06-01T10:00:00.000Z", 1748772000000},
      {"2025-06-01T10:00:00.5Z", 1748772000500},
      {"2025-06-01T10:00:00.123456789Z", 1748772000123},
      {"2025-06-01T10:00:00Z", 1748772000000},
      {"2025-06-01 10:00:00", 1748772000000},       // no offset: UTC
      {"2025-06-01T12:00:00+02:00", 1748772000000},  // offsets move it back to UTC
      {"2025-06-01T05:30:00-0430", 1748772000000},
      {"2025-06-01T11:00:00+01", 1748772000000},
      {"1748772000000", 1748772000000},  // OpenCode: milliseconds
      {"1748772000", 1748772000000},     // or seconds
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2025-06-01", std::nullopt},
      {"2025-06-01T10:00:00 PST", std::nullopt},
      {"2025-06-01T10:00:00+25:00", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      // Past what the clock holds (2262): no time, never an overflow.
      {"65654179205000", std::nullopt},
      {"20000000000", std::nullopt},
      {"9999-12-31T23:59:59Z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(epoch_ms(c.text), c.ms) << c.text;
}

TEST(CallTime, DropsOnlyCallsDatedBeforeTheWindow) {
  std::vector<SessionToolCall> calls(4);
  calls[0].timestamp = "2025-06-01T09:59:59.999Z";
  calls[1].timestamp = "2025-06-01T10:00:00Z";
  calls[2].timestamp = "";            // undated: its session let it in
  calls[3].timestamp = "not a time";  // unreadable: the same
  drop_calls_before(calls, *call_time("2025-06-01T10:00:00Z"));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].timestamp, "2025-06-01T10:00:00Z");
}

}  // namespace
}  // namespace vesk
