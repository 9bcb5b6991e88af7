#pragma once

// Log text to a condensed summary: JSON lines read by their level and message keys, plain
// text by timestamp and level prefixes, stack traces cut to their last frames.

#include <string_view>

#include "cmd/log/log_summary.hpp"
#include "output/parse_result.hpp"

namespace vesk {

inline constexpr std::size_t LOG_MAX_LEVEL_BYTES = 32;
// One message kept, in either mode, and one line of a log passed through; a longer one is
// cut to as many characters and ends in the marker.
inline constexpr std::size_t LOG_MAX_MESSAGE_BYTES = 16384;
inline constexpr std::string_view LOG_TRUNCATED_MARKER = "[truncated]";

inline constexpr std::string_view LOG_REGEX_WARNING = "log: no structured entries found, using regex";

// Full for JSON lines; degraded for plain text with at least one level; otherwise the whole
// text passed through. `text` is valid UTF-8.
ParseResult<LogSummary> parse_log_text(std::string_view text, const LogFlags& flags);

// Whether a line is at error level as the reading above would take it: a JSON line's level
// member, or a plain line's level word after its timestamp, naming an error, a fatal or a
// critical state. Only the line's first 256 bytes are looked at.
bool is_error_line(std::string_view line);

// The text with every line longer than the message limit cut, as a message is.
std::string cut_long_lines(std::string_view text);

}  // namespace vesk
