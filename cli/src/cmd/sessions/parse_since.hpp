#pragma once

// The "--since" value of learn, discover and stats: a count of days, hours or weeks back
// from now ("7d", "24h", "2w"). A cut-off further back than a clock can hold saturates at its
// earliest value rather than failing: it means "everything".

#include <cstdint>
#include <string_view>

#include "cmd/sessions/session_model.hpp"
#include "util/error.hpp"

namespace vesk {

// The length of time the text names, in seconds.
Result<std::uint64_t> parse_since_seconds(std::string_view text);

Result<SessionTime> parse_since(std::string_view text);
// The same from a given time, for tests.
Result<SessionTime> parse_since_from(std::string_view text, SessionTime now);

// Whole seconds since the Unix epoch, negative before it, saturating at the smallest value.
Result<std::int64_t> parse_since_unix_seconds(std::string_view text, std::int64_t now_unix_seconds);

}  // namespace vesk
