/*
 * Reads a tool call's timestamp text as a SessionTime. It takes either a bare epoch count or a
 * "date time" text with an optional fraction and UTC offset, and refuses anything past
 * kLastSecond. drop_calls_before uses the result to filter a session's calls by time.
 */
#include "cmd/sessions/call_time.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "cmd/sessions/opencode_time.hpp"
#include "cmd/sessions/session_lines.hpp"
#include "util/unsigned_decimal.hpp"

namespace vesk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Epoch counts past this are milliseconds (as OpenCode's store reads them).
constexpr std::uint64_t kMillisecondCounts = 100000000000;
// The clock counts nanoseconds in 64 bits, which end in 2262: later times are no times.
constexpr std::int64_t kLastSecond = 9000000000;

// 1700000000 is read as seconds, 1700000000000 (past 1e11) as milliseconds. Values past 1e14 are
// refused outright, so the cast to a signed count cannot overflow. The limit test is always made
// in seconds.
std::optional<SessionTime> epoch_count(std::string_view digits) {
  auto value = parse_unsigned_decimal(digits);
  if (!value || *value > kMillisecondCounts * 1000) return std::nullopt;
  const bool in_milliseconds = *value > kMillisecondCounts;
  const auto count = static_cast<std::int64_t>(*value);
  if ((in_milliseconds ? count / 1000 : count) > kLastSecond) return std::nullopt;
  if (in_milliseconds) return SessionTime(milliseconds(count));
  return SessionTime(seconds(count));
}

// The milliseconds of ".123456" (digits past the third ignored); `rest` moves past them.
std::int64_t fraction_milliseconds(std::string_view& rest) {
  // A comma counts as the decimal mark too. ".5" gives 500, ".123456" gives 123, and a mark with
  // no digits gives 0.
  if (rest.empty() || (rest.front() != '.' && rest.front() != ',')) return 0;
  rest.remove_prefix(1);
  std::int64_t value = 0;
  int digits = 0;
  while (!rest.empty() && is_digit(rest.front())) {
    if (digits < 3) value = value * 10 + (rest.front() - '0');
    ++digits;
    rest.remove_prefix(1);
  }
  for (; digits < 3; ++digits) value *= 10;
  return value;
}

// Seconds east of UTC of "Z", "+02:00", "+0200", "-05" or nothing; none for anything else.
std::optional<std::int64_t> offset_seconds(std::string_view rest) {
  if (rest.empty() || rest == "Z" || rest == "z") return 0;
  if (rest.front() != '+' && rest.front() != '-') return std::nullopt;
  const std::int64_t sign = rest.front() == '-' ? -1 : 1;
  rest.remove_prefix(1);
  std::string_view hours = rest.substr(0, 2);
  std::string_view minutes;
  // "+0530" gives 19800 and "-05" gives -18000. Any other length, such as "+5", is refused.
  if (rest.size() == 5 && rest[2] == ':') {
    minutes = rest.substr(3);
  } else if (rest.size() == 4) {
    minutes = rest.substr(2);
  } else if (rest.size() == 2) {
    minutes = "00";
  } else {
    return std::nullopt;
  }
  auto h = parse_unsigned_decimal(hours);
  auto m = parse_unsigned_decimal(minutes);
  if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
  return sign * static_cast<std::int64_t>(*h * 3600 + *m * 60);
}

}  // namespace

std::optional<SessionTime> call_time(std::string_view timestamp) {
  std::string_view text = trim_ascii_space(timestamp);
  if (text.empty()) return std::nullopt;
  if (std::ranges::all_of(text, is_digit)) return epoch_count(text);
  // "YYYY-MM-DD?HH:MM:SS", then a fraction and an offset.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const std::int64_t whole = opencode_time_seconds(text.substr(0, 19));
  // A result of 0 from opencode_time_seconds is refused, as is a time past kLastSecond.
  if (whole == 0 || whole > kLastSecond) return std::nullopt;
  std::string_view rest = text.substr(19);
  const std::int64_t millis = fraction_milliseconds(rest);
  auto offset = offset_seconds(rest);
  if (!offset) return std::nullopt;
  // The offset is subtracted to reach UTC: "2024-01-01T10:00:00.250+02:00" gives 08:00:00.250 UTC.
  return SessionTime(std::chrono::duration_cast<SessionTime::duration>(seconds(whole - *offset) + milliseconds(millis)));
}

void drop_calls_before(std::vector<SessionToolCall>& calls, SessionTime since) {
  // A call whose timestamp cannot be read is kept. The calls that remain keep their order.
  std::erase_if(calls, [&](const SessionToolCall& call) {
    std::optional<SessionTime> time = call_time(call.timestamp);
    return time && *time < since;
  });
}

}  // namespace vesk
