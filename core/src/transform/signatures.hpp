#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/view_item.hpp"
#include "transform/vocabulary.hpp"

namespace vesk {

// Appends the header of every declaration in the subtree of `node` (its text up to its
// body), in document order: an enclosing declaration before the ones nested in it.
std::expected<void, CoreError> collect_signatures(TSNode node, std::string_view source,
                                                  const DeclarationKinds& kinds,
                                                  ViewItems& items, std::size_t depth);

}  // namespace vesk
