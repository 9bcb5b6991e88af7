/*
 * Reads the wall clock, or a fixed instant from VESK_NOW when it holds a valid number.
 */
#include "util/clock.hpp"

#include <cstdlib>
#include <limits>

#include "util/unsigned_decimal.hpp"

namespace vesk {

std::optional<std::int64_t> fixed_clock_seconds(std::string_view text) {
  auto value = parse_unsigned_decimal(text);
  // Values above half the largest int64 are refused, along with non-numbers.
  if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*value);
}

std::chrono::system_clock::time_point wall_clock_now() {
  // An unset or invalid VESK_NOW falls back to the real clock.
  if (const char* fixed = std::getenv("VESK_NOW")) {
    if (auto seconds = fixed_clock_seconds(fixed)) {
      return std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    }
  }
  return std::chrono::system_clock::now();
}

std::int64_t unix_now() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(wall_clock_now().time_since_epoch()).count();
  // A time before the epoch is clamped to 0.
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace vesk
