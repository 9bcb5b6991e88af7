#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include <toml++/toml.h>

#include "transform/core_error.hpp"

namespace vesk {

// Key skeleton of a TOML value: sorted keys, indented two spaces per level.
std::expected<std::string, CoreError> toml_skeleton(const toml::node& value, std::size_t depth,
                                                    std::size_t& key_count);

}  // namespace vesk
