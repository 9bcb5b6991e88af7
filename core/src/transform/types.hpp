#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/view_item.hpp"
#include "transform/vocabulary.hpp"

namespace vesk {

// Appends every outermost type definition in the subtree of `node`, in document order;
// a class is cut at its body, so only its header shows.
std::expected<void, CoreError> collect_type_definitions(TSNode node, std::string_view source,
                                                        const TypeDefinitionKinds& kinds,
                                                        ViewItems& items, std::size_t depth);

}  // namespace vesk
