#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// The source without removable comments, blank lines normalised.
std::expected<std::string, CoreError> minimal_view(std::string_view source, TSTree* tree,
                                                   Language language);

}  // namespace vesk
