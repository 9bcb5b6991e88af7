#pragma once

#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "transform/core_error.hpp"

namespace vesk {

// Limits shared by the three key-skeleton reads: levels of nested containers (the top one is
// the first level; a walk's depth counts from 0 there) and keys. Every reader reaches this depth
// (YAML's stops short of 500, TOML's arrays past 256), so one number holds for all three.
inline constexpr std::size_t kSkeletonMaxDepth = 256;
inline constexpr std::size_t kSkeletonMaxKeys = 10000;

// `format_name` is "JSON", "YAML" or "TOML"; `depth` the first level past the limit.
inline CoreError skeleton_depth_error(std::string_view format_name, std::size_t depth = kSkeletonMaxDepth + 1) {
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
