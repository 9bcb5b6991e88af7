#pragma once

#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "transform/core_error.hpp"

namespace vesk {

// Limits shared by the three key-skeleton walks.
inline constexpr std::size_t kSkeletonMaxDepth = 500;
inline constexpr std::size_t kSkeletonMaxKeys = 10000;

// `format_name` is "JSON", "YAML" or "TOML".
inline CoreError skeleton_depth_error(std::string_view format_name, std::size_t depth) {
  return CoreError::parse_error(
      fmt::format("{} nesting depth exceeded: {} (max: {}). Possible malicious input.",
                  format_name, depth, kSkeletonMaxDepth));
}

inline CoreError skeleton_key_count_error(std::string_view format_name, std::size_t count) {
  return CoreError::parse_error(
      fmt::format("{} key count exceeded: {} (max: {}). Possible malicious input.", format_name,
                  count, kSkeletonMaxKeys));
}

}  // namespace vesk
