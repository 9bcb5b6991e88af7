#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "transform/mode.hpp"

namespace vesk {

struct TransformConfig {
  std::optional<std::size_t> max_lines;
  std::optional<std::size_t> last_lines;
  Mode mode = Mode::Structure;
};

struct TransformOutput {
  std::string text;
  // The syntax tree held an error or missing node; callers record the tier "degraded".
  bool degraded = false;
};

}  // namespace vesk
