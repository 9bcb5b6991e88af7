/*
 * Unit tests of the stats dashboard's text helpers, its option parsing and the Unix-seconds form
 * of the since parser. Each test calls the helpers directly with fixed inputs and checks exact
 * strings, widths or glyph counts; nothing touches files or processes. The count_of helper counts
 * rule and bar glyphs, so widths can be checked by glyph rather than by byte, since each of those
 * glyphs is several bytes in UTF-8.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "cmd/sessions/parse_since.hpp"
#include "cmd/stats/dashboard_format.hpp"
#include "cmd/stats/json_report.hpp"
#include "cmd/stats/stats_options.hpp"
#include "output/display_width.hpp"

namespace vesk {
namespace {

std::size_t count_of(const std::string& text, std::string_view piece) {
  std::size_t n = 0;
  // Each search restarts one byte past the last match, so overlapping matches are counted too; the
  // multi-byte glyphs counted here cannot overlap, so each glyph counts once.
  for (auto pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) ++n;
  return n;
}

TEST(StatsFormat, SectionHeaderFillsTo72Columns) {
  // Two leading rule glyphs, a space, the 7-column title and a space take 11 columns; the 61 that
  // remain of 72 are filled with rule glyphs.
  EXPECT_EQ(count_of(section_header("Summary"), "─"), 2u + 61u);
  // Checked in display columns, not bytes, because every rule glyph is three bytes but one column
  // wide.
  EXPECT_EQ(display_width(section_header("Cost Estimates")), 72u);
  std::string long_title(68, 'x');
  // A 68-column title already gives 3 + 68 + 1 = 72 columns, so no fill glyphs follow it.
  EXPECT_EQ(section_header(long_title), "── " + long_title + " ");
}

TEST(StatsFormat, BarsRoundHalfAwayAndClamp) {
  struct Case {
    double pct;
    std::size_t width, filled;
  };
  // Worked roundings: 33.3% of 50 is 16.65, giving 17; 1% of 16 is 0.16, giving 0; 3.125% of 16 is
  // exactly 0.5 and rounds away from zero to 1; 150% and -5% clamp to full and empty.
  for (Case c : {Case{33.3, 50, 17}, Case{1.0, 50, 1}, Case{1.0, 16, 0}, Case{150, 16, 16},
                 Case{-5, 16, 0}, Case{50, 16, 8}, Case{3.125, 16, 1}}) {
    std::string bar = render_bar(c.pct, c.width, Colour::Off);
    EXPECT_EQ(count_of(bar, "█"), c.filled) << c.pct;
    EXPECT_EQ(count_of(bar, "░"), c.width - c.filled) << c.pct;
  }
  EXPECT_EQ(render_bar(0, 4, Colour::On), "[░░░░]");  // no empty green run
  // Only the filled run is wrapped in the green escape and reset; the empty part stays uncoloured.
  EXPECT_EQ(render_bar(50, 2, Colour::On), "[\x1b[32m█\x1b[0m░]");
}

TEST(StatsFormat, CellsAndCounts) {
  // Percentages are right-aligned to six characters with one decimal; values above 100 clamp to
  // 100.0%, while negative values are kept.
  EXPECT_EQ(format_pct(7.5, Colour::Off), "  7.5%");
  EXPECT_EQ(format_pct(100, Colour::Off), "100.0%");
  EXPECT_EQ(format_pct(250, Colour::Off), "100.0%");
  EXPECT_EQ(format_pct(-3, Colour::On), "\x1b[32m -3.0%\x1b[0m");  // growth shows as growth
  // A cell keeps its width whatever the value: -100% and below no longer push the columns.
  for (double pct : {100.0, 0.0, -2.6, -100.0, -999.9, -1000.0, -1e9}) {
    EXPECT_EQ(format_pct(pct, Colour::Off, 9).size(), 9u) << pct;
  }
  // Up to -999.9% the value is printed in full; below that it is capped at "<-999%" so it still
  // fits nine characters.
  EXPECT_EQ(format_pct(-250, Colour::Off, 9), "  -250.0%");
  EXPECT_EQ(format_pct(-12345, Colour::Off, 9), "   <-999%");
  EXPECT_EQ(format_money(0.0412), "$0.04");
  EXPECT_EQ(format_money(-0.001), "$0.00");  // never "$-0.00"
  EXPECT_EQ(format_money(-1.5), "-$1.50");
  EXPECT_EQ(format_compact_count(999), "999");
  EXPECT_EQ(format_compact_count(1500), "1.5K");
  // 999999 is 999.999 thousands, which prints as 1000.0K: the unit is not promoted when rounding
  // reaches 1000.
  EXPECT_EQ(format_compact_count(999999), "1000.0K");
  EXPECT_EQ(format_compact_count(2500000), "2.5M");
  EXPECT_EQ(format_compact_count(7'000'000'000), "7.0B");
  EXPECT_EQ(format_compact_count(-1500), "-1.5K");
  // Magnitudes under 1000 are printed as whole numbers, keeping the sign.
  EXPECT_EQ(format_compact_count(-12), "-12");
  EXPECT_EQ(format_signed_thousands(-1234567), "-1,234,567");
  // Under a second the time is rounded to whole milliseconds; from a second up it is shown in
  // seconds with one decimal, so 1530 ms becomes 1.5s.
  EXPECT_EQ(format_avg_time(412.4), "412ms");
  EXPECT_EQ(format_avg_time(1530), "1.5s");
  EXPECT_EQ(category_label("fileops"), "File ops");
  // Any name not recognised as a category, here including this capitalised one, falls back to
  // "Other".
  EXPECT_EQ(category_label("Git"), "Other");
  EXPECT_EQ(category_label("session"), "Other");
}

TEST(StatsFormat, CommandsShortenByCharactersAndPadByColumns) {
  std::string thirty(30, 'a');
  // A 30-character text passes whole at limit 27, while 31 characters become 27 plus "...", so
  // shortening starts only once the text is longer than the limit plus the three dots.
  EXPECT_EQ(shorten_chars(thirty, 27), thirty);
  EXPECT_EQ(shorten_chars(thirty + "b", 27), std::string(27, 'a') + "...");
  std::string wide = "日本語のコマンドです日本語のコマンドです日本語のコマンドです!";  // 31 chars
  // The limit counts characters, not bytes: each of these characters is three bytes, so the cut
  // falls at byte 81.
  EXPECT_EQ(shorten_chars(wide, 27), wide.substr(0, 27 * 3) + "...");
  // Padding counts display columns: the two wide characters take four columns and get two spaces,
  // and the five-byte "café" takes four columns.
  EXPECT_EQ(pad_right("日本", 6), "日本  ");
  EXPECT_EQ(pad_left("café", 6), "  café");
}

TEST(StatsOptions, ValuesAndSwitches) {
  using Args = std::vector<std::string>;
  // A value after the option is taken even when it begins with a dash; an option with nothing
  // after it yields no value.
  EXPECT_EQ(option_value(Args{"--format", "-x"}, "--format"), "-x");
  EXPECT_EQ(option_value(Args{"--format"}, "--format"), std::nullopt);
  // The first occurrence wins, even when its "=" form is empty; the option name must match whole,
  // so "--formats" does not count as "--format".
  EXPECT_EQ(option_value(Args{"--since=", "--since", "7d"}, "--since"), "");
  EXPECT_EQ(option_value(Args{"--formats=json"}, "--format"), std::nullopt);
  EXPECT_TRUE(parse_stats_options(Args{"--format=json"}).json);
  // The format value is compared case-sensitively, so "JSON" does not select JSON output.
  EXPECT_FALSE(parse_stats_options(Args{"--format", "JSON"}).json);
  // Negative zero is accepted as a zero rate, while negative and infinite rates are rejected.
  EXPECT_EQ(usable_cost_rate(-0.0), 0.0);
  EXPECT_EQ(usable_cost_rate(-1.0), std::nullopt);
  EXPECT_EQ(usable_cost_rate(std::numeric_limits<double>::infinity()), std::nullopt);
  // 1234567 / 1e6 * 3.0 is 3.703701, which rounds to 3.70 and compares equal to 3.7.
  EXPECT_EQ(round_to_cents(1234567 / 1e6 * 3.0), 3.7);
}

// The session tests cover the texts; here the Unix-seconds form that stats queries with.
TEST(ParseSince, UnixSecondsSaturateInsteadOfWrapping) {
  constexpr std::int64_t now = 2'000'000'000;
  // Seven days is 7 * 86400 = 604800 seconds back from now.
  EXPECT_EQ(parse_since_unix_seconds("7d", now), now - 604800);
  // 213503982334601 days is 18,446,744,073,709,526,400 seconds, just under 2^64; subtracting that
  // from now would fall below the smallest int64, so the result saturates there instead of
  // wrapping.
  EXPECT_EQ(parse_since_unix_seconds("213503982334601d", now),
            std::numeric_limits<std::int64_t>::min());
  // One more day takes the seconds past 2^64, and that day count is rejected with an error naming
  // the input instead.
  EXPECT_EQ(parse_since_unix_seconds("213503982334602d", now).error().message(),
            "duration value too large: '213503982334602d'");
}

}  // namespace
}  // namespace vesk
