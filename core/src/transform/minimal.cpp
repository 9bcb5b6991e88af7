#include "transform/minimal.hpp"

namespace vesk {

// Placeholder until the minimal view lands.
std::expected<std::string, CoreError> minimal_view(std::string_view, TSTree*, Language) {
  return std::unexpected(CoreError::parse_error("minimal view is not available yet"));
}

}  // namespace vesk
