#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "transform/core_error.hpp"

namespace vesk {

// Cuts a YAML stream into its non-blank documents at "---" and "..." lines. Only a marker
// at column 0 counts, so a block scalar may hold such a line. When no document was closed,
// the whole text is the one document.
std::vector<std::string> split_yaml_documents(std::string_view text);

// Key skeleton of a YAML value: keys in document order, indented two spaces per level.
std::expected<std::string, CoreError> yaml_skeleton(const YAML::Node& value, std::size_t depth,
                                                    std::size_t& key_count);

}  // namespace vesk
