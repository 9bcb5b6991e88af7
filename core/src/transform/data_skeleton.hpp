#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "transform/core_error.hpp"

namespace vesk {

// Key skeletons of whole data-file texts: read the text, then walk its value tree.
std::expected<std::string, CoreError> json_skeleton_of_text(std::string_view source);
std::expected<std::string, CoreError> yaml_skeleton_of_text(std::string_view source);
std::expected<std::string, CoreError> toml_skeleton_of_text(std::string_view source);

}  // namespace vesk
