#pragma once

// The dashboard's cells: header lines, bars, percentages and compact counts.

#include <cstdint>
#include <string>
#include <string_view>

#include "output/colour.hpp"

namespace vesk {

std::string section_header(std::string_view title);
std::string render_bar(double pct, std::size_t width, Colour colour);
// Capped at 100; a negative percentage (the output grew) is shown as it is down to -999.9%
// ("<-999%" below). Right-aligned in at least `width` columns, so a table column holds.
inline constexpr std::size_t PCT_CELL_WIDTH = 6;
std::string format_pct(double pct, Colour colour, std::size_t width = PCT_CELL_WIDTH);
// Dollars with cents: "$1.25", "-$0.40", and "$0.00" for anything that rounds to zero.
std::string format_money(double dollars);
// Saved-token counts are negative when the output grew.
std::string format_compact_count(std::int64_t count);
std::string format_signed_thousands(std::int64_t value);
std::string format_avg_time(double milliseconds);
// "Source files", "Test output", ... for a stored category word; "Other" for the rest.
std::string_view category_label(std::string_view command_type);

}  // namespace vesk
