#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Seconds since the Unix epoch of an "updated_at" text read by position as
// "YYYY-MM-DD?HH:MM:SS" in UTC (anything after is ignored); 0 when it is shorter, a field is
// not an unsigned number, or the time lies before 1970.
std::int64_t opencode_time_seconds(std::string_view text);

}  // namespace vesk
