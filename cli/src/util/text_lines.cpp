/*
 * Parses ASCII decimals with std::from_chars, which accepts no sign, no blanks and no leading
 * white space; the 32-bit form parses 64 bits, then refuses anything above its maximum.
 */
#include "util/text_lines.hpp"

#include <charconv>
#include <limits>

namespace vesk {

std::optional<std::uint64_t> parse_decimal_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses trailing text: "12a" stops before 'a', so it gives none rather than 12;
  // too many digits set the error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view digits) {
  auto value = parse_decimal_u64(digits);
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace vesk
