/*
 * Turns dashboard numbers into the text of their cells: header lines, percentage bars,
 * percentages, dollar amounts, compact and grouped counts, average times and category labels. Each
 * function is independent and takes plain values, so no call order or shared state is involved.
 * Signed counts are formatted from their unsigned magnitude, and a minus sign is then put in
 * front. NaN percentages read as 0 in both the bar and the text cell.
 */
#include "cmd/stats/dashboard_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "output/display_width.hpp"
#include "tokens/token_stats.hpp"

namespace vesk {
namespace {

constexpr std::string_view THIN_RULE = "─";
// Compared against the header's size in bytes, not in display columns; the multi-byte rule
// character counts as several bytes.
constexpr std::size_t HEADER_BYTES = 76;

// Reserves the exact final size first, so appending never reallocates.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Used for bar fill only: NaN becomes 0 and anything outside 0..100 is pinned to that range.
double clamp_pct(double pct) { return std::isnan(pct) ? 0.0 : std::clamp(pct, 0.0, 100.0); }

// A percentage as a cell shows it: never above 100, but below 0 when the output grew.
double shown_pct(double pct) { return std::isnan(pct) ? 0.0 : std::min(pct, 100.0); }

// One decimal with a K, M or B suffix from a thousand up; for example, 1500 gives "1.5K" and
// 2500000 gives "2.5M".
std::string unsigned_compact_count(std::uint64_t count) {
  auto value = static_cast<double>(count);
  if (count < 1000) return std::to_string(count);
  if (count < 1000000) return fmt::format("{:.1f}K", value / 1e3);
  if (count < 1000000000) return fmt::format("{:.1f}M", value / 1e6);
  return fmt::format("{:.1f}B", value / 1e9);
}

// Negates in unsigned arithmetic, so the most negative int64 gives 9223372036854775808 without
// signed overflow.
std::uint64_t magnitude(std::int64_t value) {
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

struct CategoryLabel {
  std::string_view command_type;
  std::string_view label;
};

// Searched linearly by command_type; a word not listed falls back to "Other" in category_label.
constexpr std::array<CategoryLabel, 9> CATEGORY_LABELS = {{
    {"file", "Source files"},
    {"test", "Test output"},
    {"build", "Build output"},
    {"git", "Git output"},
    {"lint", "Lint output"},
    {"pkg", "Pkg output"},
    {"infra", "Infra output"},
    {"fileops", "File ops"},
    {"log", "Log output"},
}};

}  // namespace

// The title sits after two rule pieces, and rule pieces are then added until the line reaches
// HEADER_BYTES. The count of added pieces is HEADER_BYTES minus the line's byte size; for example,
// "Summary" gives 15 bytes, so 61 pieces are appended.
std::string section_header(std::string_view title) {
  std::string line = fmt::format("{}{} {} ", THIN_RULE, THIN_RULE, title);
  if (line.size() < HEADER_BYTES) line += repeated(THIN_RULE, HEADER_BYTES - line.size());
  return line;
}

// Rounds to whole cells: 42.5% of width 20 is 8.5, which rounds to 9 filled and 11 empty. Only the
// filled run is coloured.
std::string render_bar(double pct, std::size_t width, Colour colour) {
  auto filled = static_cast<std::size_t>(std::round(clamp_pct(pct) / 100.0 * static_cast<double>(width)));
  filled = std::min(filled, width);
  std::string bar = "[";
  if (filled > 0) bar += styled(repeated("█", filled), Style::Green, colour);
  bar += repeated("░", width - filled);
  bar += "]";
  return bar;
}

// Padding is applied before styling, so the escape codes never count toward the column width;
// -12.34 shows as "-12.3%".
std::string format_pct(double pct, Colour colour, std::size_t width) {
  double shown = shown_pct(pct);
  // Output many times its input gives a percentage no column could hold: it is shown as a bound.
  std::string text = shown <= -1000.0 ? std::string("<-999%") : fmt::format("{:.1f}%", shown);
  return styled(pad_left(text, width), Style::Green, colour);
}

std::string format_money(double dollars) {
  // A saving that rounds to nothing is $0.00, never "$-0.00"; a loss keeps its sign in front.
  double cents = std::round(dollars * 100.0);
  if (cents == 0.0) return "$0.00";
  return cents < 0 ? fmt::format("-${:.2f}", -cents / 100.0) : fmt::format("${:.2f}", cents / 100.0);
}

// For example, -1500 gives "-1.5K".
std::string format_compact_count(std::int64_t count) {
  std::string digits = unsigned_compact_count(magnitude(count));
  return count < 0 ? "-" + digits : digits;
}

std::string format_signed_thousands(std::int64_t value) {
  std::string digits = format_thousands(magnitude(value));
  return value < 0 ? "-" + digits : digits;
}

// Under a second it is shown in whole milliseconds; from a second up it has one decimal, so 1500
// gives "1.5s".
std::string format_avg_time(double milliseconds) {
  if (milliseconds < 1000) return fmt::format("{:.0f}ms", milliseconds);
  return fmt::format("{:.1f}s", milliseconds / 1000.0);
}

std::string_view category_label(std::string_view command_type) {
  auto found = std::ranges::find(CATEGORY_LABELS, command_type, &CategoryLabel::command_type);
  return found == CATEGORY_LABELS.end() ? "Other" : found->label;
}

}  // namespace vesk
