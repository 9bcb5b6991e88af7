#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/config.hpp"
#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// The view of config.mode over `tree`, parsed from exactly `source`; applies max_lines.
std::expected<std::string, CoreError> transform_tree(std::string_view source, TSTree* tree,
                                                     Language language,
                                                     const TransformConfig& config);

// As transform_tree, with the tally of declarations under max_lines (without last_lines).
std::expected<TransformOutput, CoreError> transform_tree_output(std::string_view source,
                                                                TSTree* tree, Language language,
                                                                const TransformConfig& config);

}  // namespace vesk
