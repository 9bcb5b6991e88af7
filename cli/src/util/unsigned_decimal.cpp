/*
 * Parses an optional '+' then ASCII digits by hand, refusing any other character.
 */
#include "util/unsigned_decimal.hpp"

#include <limits>

namespace vesk {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // A lone "+" is empty here and gives none.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: 18446744073709551615 still parses, and 18446744073709551616 is
    // refused rather than wrapped.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace vesk
