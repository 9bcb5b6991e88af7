#pragma once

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

}  // namespace vesk
