/*
 * Turns a --since text such as "7d" into a length in seconds, then into a cut-off, either as a
 * clock time or as Unix seconds; both subtract in 128 bits and clamp to the result type's smallest
 * value instead of overflowing.
 */
#include "cmd/sessions/parse_since.hpp"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <optional>

#include "util/clock.hpp"
#include "util/unsigned_decimal.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// 0 marks a unit that is not known, and parse_since_seconds rejects it.
std::uint64_t unit_seconds(char unit) {
  switch (unit) {
    case 'd': return 86400;
    case 'h': return 3600;
    case 'w': return 604800;
    default: return 0;
  }
}

}  // namespace

Result<std::uint64_t> parse_since_seconds(std::string_view raw) {
  std::string_view text = trim_white_space(raw);
  // Only the last character is the unit, so "7d" splits into "7" and 'd'; an empty text fails here
  // too.
  std::uint64_t unit = text.empty() ? 0 : unit_seconds(text.back());
  if (unit == 0) {
    return fail(fmt::format("invalid duration format: '{}' (expected Nd, Nh, or Nw)", text));
  }
  auto count = parse_unsigned_decimal(text.substr(0, text.size() - 1));
  if (!count) return fail(fmt::format("invalid number in duration: '{}'", text));
  // Comparing against max / unit catches count * unit overflowing without computing that product.
  if (*count > std::numeric_limits<std::uint64_t>::max() / unit) {
    return fail(fmt::format("duration value too large: '{}'", text));
  }
  return *count * unit;
}

Result<SessionTime> parse_since_from(std::string_view text, SessionTime now) {
  auto seconds = parse_since_seconds(text);
  if (!seconds) return std::unexpected(std::move(seconds.error()));
  // Worked out in 128 bits: the clock's ticks cannot hold every count of seconds.
  using Ticks = SessionTime::duration;
  // Seconds become ticks by multiplying by the period's denominator, which is only right when
  // ticks are 1/den of a second.
  static_assert(Ticks::period::num == 1, "clock ticks are a fraction of a second");
  __extension__ using Wide = __int128;
  Wide cutoff = static_cast<Wide>(now.time_since_epoch().count()) -
                static_cast<Wide>(*seconds) * Ticks::period::den;
  // A cut-off at or before the clock's earliest time saturates to it, so the filter keeps
  // everything instead of failing.
  if (cutoff <= static_cast<Wide>(SessionTime::min().time_since_epoch().count())) {
    return SessionTime::min();
  }
  return SessionTime(Ticks(static_cast<Ticks::rep>(cutoff)));
}

Result<SessionTime> parse_since(std::string_view text) {
  return parse_since_from(text, wall_clock_now());
}

Result<std::int64_t> parse_since_unix_seconds(std::string_view text,
                                              std::int64_t now_unix_seconds) {
  auto seconds = parse_since_seconds(text);
  if (!seconds) return std::unexpected(std::move(seconds.error()));
  __extension__ using Wide = __int128;
  // For example, now 100 and "1h" give 100 - 3600 = -3500.
  Wide cutoff = static_cast<Wide>(now_unix_seconds) - static_cast<Wide>(*seconds);
  constexpr Wide lowest = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cutoff < lowest ? lowest : cutoff);
}

}  // namespace vesk
