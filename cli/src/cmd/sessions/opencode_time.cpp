/*
 * Turns an OpenCode "updated_at" text into Unix seconds: six unsigned fields are read at fixed
 * offsets, days_from_civil counts whole days from 1970, and the hours, minutes and seconds are
 * added on.
 */
#include "cmd/sessions/opencode_time.hpp"

#include <optional>

#include "cmd/sessions/session_lines.hpp"
#include "util/unsigned_decimal.hpp"

namespace vesk {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (any month or day count is carried).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Extra months carry into the year, so month 14 of 2023 becomes month 2 of 2024; the years are
  // then counted from March so that a leap day falls last.
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  year -= month <= 2 ? 1 : 0;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  std::int64_t year_of_era = year - era * 400;
  // Counts days from March 1: March gives 0 and January gives (153*10+2)/5 = 306.
  std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int64_t opencode_time_seconds(std::string_view text) {
  text = trim_ascii_space(text);
  if (text.size() < 19) return 0;
  struct Field {
    std::size_t start, length;
  };
  // Only the digit positions of YYYY-MM-DD?HH:MM:SS are read; the separator characters between
  // them are never checked.
  constexpr Field FIELDS[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
  std::int64_t values[6];
  for (int i = 0; i < 6; ++i) {
    auto value = parse_unsigned_decimal(text.substr(FIELDS[i].start, FIELDS[i].length));
    if (!value) return 0;
    values[i] = static_cast<std::int64_t>(*value);  // at most four digits
  }
  // For example, 1970-01-02 00:00:05 is 1 day, so 86400 + 5 = 86405.
  std::int64_t seconds = days_from_civil(values[0], values[1], values[2]) * 86400 +
                         values[3] * 3600 + values[4] * 60 + values[5];
  return seconds < 0 ? 0 : seconds;
}

}  // namespace vesk
