#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// A "--since" cut-off: whole seconds since the Unix epoch, negative for a cut-off before it
// (a huge duration saturates at the smallest value instead of wrapping).
struct SinceCutoff {
  std::int64_t unix_seconds = 0;
};

// "Nd", "Nh" or "Nw" (lower-case unit, optional "+", white space around) before `now`.
// The input must be valid UTF-8.
Result<SinceCutoff> parse_since(std::string_view text, std::int64_t now_unix_seconds);
// The same before the current wall-clock time.
Result<SinceCutoff> parse_since(std::string_view text);

}  // namespace vesk
