#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

struct GuardrailOutcome {
  std::string text;
  bool triggered = false;  // the raw text replaced the compressed text
};

// Keeps the compressed text unless it is larger than a raw text of 256 bytes or more,
// in bytes and in tokens; then returns the raw text, saying so on standard error under --debug.
// The raw text is copied only when it is chosen: a tool's output can be tens of megabytes.
Result<GuardrailOutcome> apply_guardrail(std::string_view raw, std::string compressed);

}  // namespace vesk
