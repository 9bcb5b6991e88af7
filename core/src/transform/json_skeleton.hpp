#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transform/core_error.hpp"

namespace vesk {

// JSON nested this deep or deeper is refused before the reader runs.
inline constexpr std::size_t kJsonMaxNesting = 128;

// The reader's refusal message when `text` nests arrays and objects kJsonMaxNesting levels
// deep; a linear scan that never recurses.
std::optional<std::string> json_nesting_refusal(std::string_view text);

// Key skeleton of a JSON value: sorted keys inside "{ }" frames, "," between entries.
std::expected<std::string, CoreError> json_skeleton(const nlohmann::json& value,
                                                    std::size_t depth, std::size_t& key_count);

}  // namespace vesk
