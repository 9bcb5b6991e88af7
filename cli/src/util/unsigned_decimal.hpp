#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// An optional "+" then one or more ASCII digits whose value fits 64 unsigned bits; none for
// anything else (a sign "-", blanks, a decimal point, an empty text, an overflow).
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace vesk
