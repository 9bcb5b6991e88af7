#pragma once

// The time an agent recorded for one tool call, read from the text it wrote, and the window
// of `--since` applied call by call: a resumed session holds its old calls, and an old session
// touched today holds no new ones.

#include <optional>
#include <string_view>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

// ISO 8601 date and time ("2025-01-15T10:00:00.123Z"; an offset "+02:00" or "+0200" is
// honoured, none reads as UTC) or a count of seconds or milliseconds since the Unix epoch
// (OpenCode); none for any other text.
std::optional<SessionTime> call_time(std::string_view timestamp);

// Leaves out the calls dated before `since`. A call whose time cannot be read stays: its
// session's time let it in.
void drop_calls_before(std::vector<SessionToolCall>& calls, SessionTime since);

}  // namespace vesk
