#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

struct GuardrailOutcome {
  std::string text;
  bool triggered = false;  // the raw text replaced the compressed text
};

// Keeps the compressed text unless it has more tokens than the raw text, whatever their
// sizes: a summary of an empty output is replaced by that empty output. When the raw text is
// chosen it says so on standard error under --debug. The raw text is copied only when it is
// chosen: a tool's output can be tens of megabytes.
Result<GuardrailOutcome> apply_guardrail(std::string_view raw, std::string compressed);

// The lines of `source` a line limit asks for, what `head -n N` or `tail -n N` would print;
// the whole source without a limit. A read under a limit is guarded against these lines, so
// the raw side it may fall back to never has more lines than were asked for.
std::string_view requested_lines(std::string_view source, std::optional<std::uint64_t> max_lines,
                                 std::optional<std::uint64_t> last_lines);

}  // namespace vesk
