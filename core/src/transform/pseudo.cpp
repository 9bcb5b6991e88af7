#include "transform/pseudo.hpp"

namespace vesk {

// Placeholder until the pseudo view lands.
std::expected<std::string, CoreError> pseudo_view(std::string_view, TSTree*, Language) {
  return std::unexpected(CoreError::parse_error("pseudo view is not available yet"));
}

}  // namespace vesk
