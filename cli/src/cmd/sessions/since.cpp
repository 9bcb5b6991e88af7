/*
 * Turns a --since text such as "7d" into a Unix-seconds cut-off. The last character picks the
 * seconds per unit and the rest is parsed as an unsigned count. Their product is subtracted from
 * now in 128-bit arithmetic so the result can be clamped instead of overflowing.
 */
#include "cmd/sessions/since.hpp"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <optional>

#include "util/white_space.hpp"

namespace vesk {
namespace {

std::uint64_t unit_seconds(char unit) {
  switch (unit) {
    // Any other character, including upper-case 'D', falls to the default and gives 0, which
    // parse_since rejects.
    case 'd': return 86400;
    case 'h': return 3600;
    case 'w': return 604800;
    default: return 0;
  }
}

// An optional "+" and ASCII digits whose value fits 64 unsigned bits.
std::optional<std::uint64_t> parse_count(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // value*10+digit stays within 64 bits exactly when value ≤ (max−digit)/10, so overflow is
    // caught before it happens.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<SinceCutoff> parse_since(std::string_view text, std::int64_t now_unix_seconds) {
  std::string_view trimmed = trim_white_space(text);
  std::uint64_t unit = trimmed.empty() ? 0 : unit_seconds(trimmed.back());
  if (unit == 0) {
    return fail(fmt::format("invalid duration format: '{}' (expected Nd, Nh, or Nw)", trimmed));
  }
  auto count = parse_count(trimmed.substr(0, trimmed.size() - 1));
  if (!count) return fail(fmt::format("invalid number in duration: '{}'", trimmed));
  // Rejects counts whose product with the unit would wrap.
  if (*count > std::numeric_limits<std::uint64_t>::max() / unit) {
    return fail(fmt::format("duration value too large: '{}'", trimmed));
  }
  __extension__ using Wide = __int128;
  // With now 1000000 and "2d": 1000000 − 2×86400 = 827200.
  Wide cutoff = static_cast<Wide>(now_unix_seconds) - static_cast<Wide>(*count * unit);
  constexpr Wide lowest = std::numeric_limits<std::int64_t>::min();
  return SinceCutoff{static_cast<std::int64_t>(cutoff < lowest ? lowest : cutoff)};
}

Result<SinceCutoff> parse_since(std::string_view text) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return parse_since(text, static_cast<std::int64_t>(now.count()));
}

}  // namespace vesk
