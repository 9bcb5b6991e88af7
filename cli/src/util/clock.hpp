#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// The one reading of the wall clock for everything that dates rows, logs, markers and
// cut-offs. "VESK_NOW" (whole seconds since the Unix epoch), when set to such a number,
// stands in for the clock, so that a run can be placed at a fixed instant.
std::chrono::system_clock::time_point wall_clock_now();

// Whole seconds since the Unix epoch from wall_clock_now(); 0 when the clock reads earlier.
std::int64_t unix_now();

// The instant "VESK_NOW" names: none when unset or not a whole number of seconds.
std::optional<std::int64_t> fixed_clock_seconds(std::string_view text);

}  // namespace vesk
