// Placeholder until the output guardrail lands.
#include "output/guardrail.hpp"

namespace vesk {

Result<GuardrailOutcome> apply_guardrail(std::string, std::string compressed) {
  return GuardrailOutcome{std::move(compressed), false};
}

}  // namespace vesk
