#pragma once

#include <string>

#include "util/error.hpp"

namespace vesk {

struct GuardrailOutcome {
  std::string text;
  bool triggered = false;  // the raw text replaced the compressed text
};

// Keeps the compressed text unless it is larger than a raw text of 256 bytes or more,
// in bytes and in tokens; then returns the raw text, saying so on standard error under --debug.
Result<GuardrailOutcome> apply_guardrail(std::string raw, std::string compressed);

}  // namespace vesk
