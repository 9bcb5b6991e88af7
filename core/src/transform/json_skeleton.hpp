#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transform/core_error.hpp"

namespace vesk {

// Whether arrays and objects in `text` nest more than kSkeletonMaxDepth levels; a linear scan
// that never recurses (strings are skipped).
bool json_nests_too_deep(std::string_view text);

// Key skeleton of a JSON value: sorted keys inside "{ }" frames, "," between entries.
std::expected<std::string, CoreError> json_skeleton(const nlohmann::json& value,
                                                    std::size_t depth, std::size_t& key_count);

}  // namespace vesk
