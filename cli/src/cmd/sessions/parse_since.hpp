#pragma once

// The "--since" value of learn, discover and stats: a count of days, hours or weeks back
// from now ("7d", "24h", "2w").

#include <string_view>

#include "cmd/sessions/session_model.hpp"
#include "util/error.hpp"

namespace vesk {

Result<SessionTime> parse_since(std::string_view text);
// The same from a given time, for tests.
Result<SessionTime> parse_since_from(std::string_view text, SessionTime now);

}  // namespace vesk
