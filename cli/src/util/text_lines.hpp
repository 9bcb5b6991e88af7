#pragma once

// Line and number helpers for parsers of tool output; the lines are the engine's
// split_lines (a final "\n" makes no empty last line, a "\r" before "\n" is dropped).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "transform/lines.hpp"

namespace vesk {

// The text without leading and trailing blanks, tabs, line breaks, form and vertical feeds.
std::string_view trim_blank(std::string_view text);

// An unsigned decimal made only of ASCII digits; none when empty, not digits or too large.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view digits);
std::optional<std::uint32_t> parse_decimal_u32(std::string_view digits);

}  // namespace vesk
